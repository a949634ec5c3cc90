// The login area of the main window after the session restored at creation, against the companion
// service running in-process on loopback.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "app/startup.h"
#include "app/view_user.h"
#include "app_test_env.h"
#include "live_service.h"
#include "service/account.h"
#include "service/session.h"
#include "service/session_tokens.h"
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
    CurrentAccountQuota() = AccountQuota{};
    LocalStore().RemoveUsers();
  }
  void TearDown() override {
    for (auto& w : windows_) delete w.data();
    delete view_;
    unsetenv("QUILLET_SERVICE_URL");
    CurrentSession() = Session{};
    CurrentTokens().Forget();
    LocalStore().RemoveUsers();
  }
  bool Shown(const char* name) const { return view_->FindControl(name)->isVisibleTo(view_); }

  // An earlier run of the program logged in and kept the user.
  void StoreLogin() {
    Answer answer = service_->Login(kNumber);
    ASSERT_TRUE(answer.Succeeded());
    Session earlier;
    ApplyLoginResult(earlier, LocalStore(), *answer.ResultObject(), LoginSource::Login);
  }
  // The main window, with the stored session restored.
  void StartLoggedIn() {
    StoreLogin();
    view_ = CreateMainWindow("");
    QTRY_VERIFY(CurrentSession().loggedIn);
  }
  // The account window, opened as its opener does but without a modal loop; it asks for the account
  // with the session's access token as it starts.
  ViewUser* OpenAccount() {
    auto* user = new ViewUser(service_->addresses());
    windows_.push_back(user);
    EXPECT_TRUE(user->Create(QStringLiteral("test"), 500, 572));
    user->show();
    return user;
  }
  int Refreshes(int atLeast = 0) const { return service_->RequestsTo("POST", "/sys/refreshtoken", atLeast); }

  static constexpr const char* kNumber = "13900139000";
  std::string folder_;
  std::vector<QPointer<ui::Window>> windows_;
  std::unique_ptr<LiveService> service_;
  View* view_ = nullptr;
};

// Hours after the start the access token has expired on the service: two windows asking with it get
// their answers after one renewal, and nobody is asked to log in.
TEST_F(AppViewSession, AnExpiredAccessTokenIsRenewedOnceForEveryWindow) {
  StartLoggedIn();
  const std::string old = CurrentSession().token;
  const int refreshes = Refreshes(1);  // the start's
  service_->ExpireTokens(1);

  ViewUser* first = OpenAccount();
  ViewUser* second = OpenAccount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return first->Loaded() && second->Loaded(); }, 10000));
  EXPECT_EQ(first->FindControl<QLabel>("lb_cyyl")->text(), QStringLiteral("20"));
  EXPECT_EQ(Refreshes(refreshes + 1), refreshes + 1);
  QTRY_VERIFY(CurrentSession().token != old);
  EXPECT_EQ(CurrentSession().token, LocalStore().LoadUser().accessToken);
  EXPECT_TRUE(CurrentSession().loggedIn);
  EXPECT_TRUE(Shown("hl_login_in"));
  EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // no login window
  EXPECT_EQ(service_->CodesSentTo(kNumber), 1);
}

// The refresh token is refused while a window asks for something: the title bar shows the login link at
// once, without waiting for a click in the main window.
TEST_F(AppViewSession, ARefusedRenewalDuringTheDayShowsTheLoginLinkAtOnce) {
  StartLoggedIn();
  ASSERT_TRUE(Shown("hl_login_in"));
  service_->ExpireTokens(1);
  service_->ExpireTokens(2);
  ViewUser* user = OpenAccount();
  ASSERT_TRUE(QTest::qWaitFor([&] { return user->Loaded(); }, 10000));
  QTRY_VERIFY(Shown("hl_login"));
  EXPECT_FALSE(Shown("hl_login_in"));
  EXPECT_FALSE(Shown("bt_user"));
  EXPECT_FALSE(CurrentSession().loggedIn);
}

// Started while the service was down: logged out at first, the stored session comes back at the next
// action that needs the service, without a new SMS code.
TEST_F(AppViewSession, AStartWithoutTheServiceComesBackWithoutANewCode) {
  StoreLogin();
  service_.reset();  // down: its address answers nothing
  view_ = CreateMainWindow("");
  QTRY_COMPARE(view_->Jobs().Running(), 0);
  EXPECT_FALSE(CurrentSession().loggedIn);
  EXPECT_TRUE(Shown("hl_login"));

  service_ = std::make_unique<LiveService>(folder_);  // back, at another address
  setenv("QUILLET_SERVICE_URL", service_->addresses().base.c_str(), 1);
  QString opened;
  QTimer closer;  // closes the window the button opens, whichever it is
  QObject::connect(&closer, &QTimer::timeout, [&] {
    if (auto* w = qobject_cast<ui::Window*>(QApplication::activeModalWidget())) {
      opened = w->options().class_name;
      w->Close(0);
    }
  });
  closer.start(10);
  view_->FindControl<QAbstractButton>("bt_chongzhilist")->click();
  QTRY_VERIFY(!opened.isEmpty());
  EXPECT_EQ(opened, QStringLiteral("fpchongzhilist"));  // not the login window
  EXPECT_TRUE(CurrentSession().loggedIn);
  EXPECT_TRUE(Shown("hl_login_in"));
  EXPECT_EQ(service_->CodesSentTo(kNumber), 0);
}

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
