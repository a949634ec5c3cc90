// The login area of the main window after the session restored at creation, against the companion
// service running in-process on loopback.
#include <QAbstractButton>
#include <cstdlib>

#include "app/startup.h"
#include "app_test_env.h"
#include "live_service.h"
#include "service/session.h"

namespace quillet::test {
namespace {

class AppViewSession : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    folder_ = MakeTempDir("session");
    service_ = std::make_unique<LiveService>(folder_);
    setenv("QUILLET_SERVICE_URL", service_->addresses().base.c_str(), 1);
    CurrentSession() = Session{};
    LocalStore().RemoveUsers();
  }
  void TearDown() override {
    delete view_;
    unsetenv("QUILLET_SERVICE_URL");
    CurrentSession() = Session{};
    LocalStore().RemoveUsers();
  }
  bool Shown(const char* name) const { return view_->FindControl(name)->isVisibleTo(view_); }

  std::string folder_;
  std::unique_ptr<LiveService> service_;
  View* view_ = nullptr;
};

TEST_F(AppViewSession, NobodyStoredShowsTheLoginLink) {
  view_ = CreateMainWindow("");
  EXPECT_FALSE(CurrentSession().loggedIn);
  EXPECT_TRUE(Shown("hl_login"));
  EXPECT_FALSE(Shown("hl_login_in"));
  EXPECT_FALSE(Shown("bt_user"));
}

TEST_F(AppViewSession, AStoredUserIsRestoredAndNamed) {
  const std::string number = "13900139000";
  Answer answer = service_->Login(number);
  ASSERT_TRUE(answer.Succeeded());
  Session earlier;  // an earlier run of the program logged in and kept the user
  ApplyLoginResult(earlier, LocalStore(), *answer.ResultObject(), LoginSource::Login);

  view_ = CreateMainWindow("");
  EXPECT_TRUE(CurrentSession().loggedIn);
  EXPECT_NE(CurrentSession().token, earlier.token);  // renewed once at creation
  EXPECT_FALSE(Shown("hl_login"));
  EXPECT_TRUE(Shown("hl_login_in"));
  EXPECT_TRUE(Shown("bt_user"));
  EXPECT_EQ(static_cast<QAbstractButton*>(view_->FindControl("bt_user"))->text(), QString::fromStdString(number));
}

TEST_F(AppViewSession, ARefusedRenewalLeavesTheLoginLink) {
  LocalStore().SaveUser("13700137000", "stale-access", "stale-refresh");
  view_ = CreateMainWindow("");
  EXPECT_FALSE(CurrentSession().loggedIn);
  EXPECT_TRUE(Shown("hl_login"));
  EXPECT_FALSE(Shown("hl_login_in"));
}

}  // namespace
}  // namespace quillet::test
