// The login area of the main window after the session restored at creation, against the companion
// service running in-process on loopback.
#include <QAbstractButton>
#include <QTest>
#include <cstdlib>

#include "app/startup.h"
#include "app_test_env.h"
#include "live_service.h"
#include "service/session.h"
#include "test_servers.h"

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
  QTRY_VERIFY(CurrentSession().loggedIn);
  EXPECT_NE(CurrentSession().token, earlier.token);  // renewed once at creation
  EXPECT_FALSE(Shown("hl_login"));
  EXPECT_TRUE(Shown("hl_login_in"));
  EXPECT_TRUE(Shown("bt_user"));
  EXPECT_EQ(static_cast<QAbstractButton*>(view_->FindControl("bt_user"))->text(), QString::fromStdString(number));
}

TEST_F(AppViewSession, ARefusedRenewalLeavesTheLoginLink) {
  LocalStore().SaveUser("13700137000", "stale-access", "stale-refresh");
  view_ = CreateMainWindow("");
  QTRY_COMPARE(view_->Jobs().Running(), 0);  // the service answered
  EXPECT_FALSE(CurrentSession().loggedIn);
  EXPECT_TRUE(Shown("hl_login"));
  EXPECT_FALSE(Shown("hl_login_in"));
}

// The renewal runs on a worker: a service that never answers neither delays the window nor its page, and
// closing the window ends the waiting request.
TEST_F(AppViewSession, ASilentServiceLeavesTheWindowAndItsPageAtOnce) {
  test::RawServer silent(test::RawServer::Mode::Silent);
  setenv("QUILLET_SERVICE_URL", silent.Url("").c_str(), 1);
  LocalStore().SaveUser("13700137000", "access", "refresh");
  const std::string pdf = WriteNumberedPdf(folder_ + "/one.pdf", 1);

  view_ = CreateMainWindow(pdf);
  ASSERT_TRUE(WaitForPage(view_->Document()));
  EXPECT_EQ(view_->Jobs().Running(), 1);  // still waiting for the answer
  EXPECT_NE(view_->Document().PageWidget(), nullptr);
  EXPECT_FALSE(CurrentSession().loggedIn);
  EXPECT_TRUE(Shown("hl_login"));
  EXPECT_TRUE(view_->Jobs().Shutdown(ui::JobRunner::kStopWaitMs));  // the stop flag ends the request
}

}  // namespace
}  // namespace quillet::test
