// The login, account, recharge, payment and recharge-record windows on the offscreen platform, against
// the companion service running in-process on loopback.
#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <functional>

#include "app/login_view.h"
#include "app/payment_qr.h"
#include "app/startup.h"
#include "app/view_chong.h"
#include "app/view_chong_zhi.h"
#include "app/view_erm.h"
#include "app/view_user.h"
#include "app_test_env.h"
#include "common/dates.h"
#include "live_service.h"
#include "service/account.h"
#include "service/recharge.h"
#include "service/session.h"
#include "test_servers.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/qr_view.h"
#include "ui/row_table.h"

namespace quillet::test {
namespace {

// Eleven digits starting with 177, a number the login window accepts. LogIn and the window tests
// share it, so the session, the local store and the service's log can all be compared with one
// value.
constexpr const char* kNumber = "17712345678";

// Tries label, line edit and button in turn. qobject_cast passes null through, so a missing
// control and one of another kind both give an empty string; a match with non-empty text therefore
// also proves that the control exists.
template <typename W>
QString TextOf(W* window, const char* name) {
  QWidget* w = window->FindControl(QString::fromLatin1(name));
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  return {};
}

// The ASSERT leaves only this helper, and the calling test goes on. click() does nothing on a
// disabled button, so a test that needs the press to count must look at its effect.
void Click(ui::Window* window, const char* name) {
  auto* button = window->FindControl<QAbstractButton>(QString::fromLatin1(name));
  ASSERT_NE(button, nullptr) << name;
  button->click();
}

// setText replaces the whole content at once and sends no key events. A test that depends on how
// single keys are handled uses QTest::keyClicks instead.
void Type(ui::Window* window, const char* name, const std::string& text) {
  auto* edit = window->FindControl<QLineEdit>(QString::fromLatin1(name));
  ASSERT_NE(edit, nullptr) << name;
  edit->setText(QString::fromStdString(text));
}

// The session, the quotas, the local store and the message hook are shared by the whole process,
// so each test starts by clearing them and ends by putting the hook back. Windows passed to Open
// belong to the fixture.
class AccountWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    StartService();
    CurrentSession() = Session{};
    // Quotas survive a logout, so without this reset a test would see the balances left by the one
    // before.
    CurrentAccountQuota() = AccountQuota{};
    LocalStore().RemoveUsers();
    // Message boxes are recorded in boxes_ instead of being left for someone to close. The hook
    // captures this, so it must be taken out before the fixture goes away.
    previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r); });
  }
  void TearDown() override {
    // A window that has closed and deleted itself leaves a null QPointer, and deleting null does
    // nothing. The rest go while the service still runs and the hook is still in place.
    for (auto& w : windows_) delete w.data();
    ui::SetMessageHook(previousHook_);
    CurrentSession() = Session{};
    LocalStore().RemoveUsers();
  }
  // Replaces the service, with its settings changed by adjust when one is given. Call it before
  // LogIn and before opening windows, because addresses and tokens taken earlier belong to the
  // service that is destroyed here.
  void StartService(const std::function<void(server::ServerSettings&)>& adjust = nullptr) {
    // Destroys the old service before the new one is built; the assignment alone would have both
    // alive for a moment.
    service_.reset();
    service_ = std::make_unique<LiveService>(MakeTempDir("account"), adjust);
  }
  // Creates and shows a window the way its opener does, without a modal loop.
  template <typename W>
  W* Open(W* window, int width = 500, int height = 572) {
    // Registered before Create, so TearDown deletes the window even when creating it fails.
    windows_.push_back(window);
    EXPECT_TRUE(window->Create(QStringLiteral("test"), width, height));
    window->show();
    return window;
  }
  // Logs in straight through the service and applies the answer to the session, so tests of other
  // windows need not go through the login dialog.
  void LogIn() {
    Answer answer = service_->Login(kNumber);
    ASSERT_TRUE(answer.Succeeded());
    ApplyLoginResult(*answer.ResultObject(), LoginSource::Login);
  }

  std::unique_ptr<LiveService> service_;
  // QPointer turns null when a window deletes itself, which keeps TearDown from deleting it twice.
  std::vector<QPointer<ui::Window>> windows_;
  std::vector<ui::MessageRequest> boxes_;
  ui::MessageHook previousHook_;
};

TEST_F(AccountWindows, LoginRefusesBadInputWithoutAsking) {
  auto* login = Open(new LoginView(service_->addresses()));
  // Each row breaks one rule: a second digit of 2, a bar among the digits, a leading space, twelve
  // digits, ten digits, and last a good number with a code of three digits. The number is checked
  // for both buttons, the code only matters for bt_login.
  struct Case {
    const char* number;
    const char* code;
    const char* button;
    const char* tip;
  } cases[] = {
      {"12800138000", "", "bt_yzm", "手机号码输入不正确！"},
      {"1|800138000", "", "bt_yzm", "手机号码输入不正确！"},
      {" 13800138000", "", "bt_yzm", "手机号码输入不正确！"},
      {"138001380001", "", "bt_yzm", "手机号码输入不正确！"},
      {"138001380001", "1234", "bt_login", "手机号码输入不正确！"},
      {"1380013800", "1234", "bt_login", "手机号码输入不正确！"},
      {"13800138000", "123", "bt_login", "验证码输入不正确！"},
  };
  for (const Case& c : cases) {
    // Typed key by key: a twelfth digit is kept, to be refused, not dropped.
    login->FindControl<QLineEdit>("editusername")->clear();
    QTest::keyClicks(login->FindControl<QLineEdit>("editusername"), QString::fromLatin1(c.number));
    Type(login, "editpassword", c.code);
    Click(login, c.button);
    EXPECT_EQ(TextOf(login, "lb_Tips"), QString::fromUtf8(c.tip)) << c.number;
    EXPECT_TRUE(login->FindControl("lb_Tips")->isVisibleTo(login));
    // A request shows the overlay within the click itself, as CodeCountdownThenLogin sees, so its
    // absence can be checked without waiting.
    EXPECT_FALSE(login->overlay()->IsShown()) << "no request for " << c.number;
  }
  // 13800138000 is what the row with the space would give if trimmed, and what 138001380001 would
  // give if cut to eleven digits. An empty result shows that neither was quietly repaired and
  // sent.
  EXPECT_EQ(service_->CodeFromLog("13800138000"), "");
  EXPECT_EQ(service_->CodeFromLog("13800138001"), "");
}

// A double click asks once: the second click finds the button off until the countdown ends.
TEST_F(AccountWindows, DoubleClickAsksForOneCode) {
  auto* login = Open(new LoginView(service_->addresses()));
  Type(login, "editusername", kNumber);
  auto* button = login->FindControl<QAbstractButton>("bt_yzm");
  QTest::mouseClick(button, Qt::LeftButton);
  // The button goes off in the click handler, before any answer, which leaves no gap for a fast
  // second click.
  EXPECT_FALSE(button->isEnabled());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login->overlay()->IsShown(); }, 10000));
  QTest::mouseClick(button, Qt::LeftButton);  // the second click, once the first is answered
  QTest::mouseDClick(button, Qt::LeftButton);
  // click() is tried besides the mouse events because it reaches the button without going through
  // the mouse handling.
  button->click();
  EXPECT_EQ(login->Jobs().Running(), 0);
  // A request sent by mistake gets 200 ms to reach the service before the codes are counted.
  QTest::qWait(200);
  EXPECT_EQ(service_->CodesSentTo(kNumber), 1);
  EXPECT_FALSE(login->FindControl("lb_Tips")->isVisibleTo(login)) << TextOf(login, "lb_Tips").toStdString();
  EXPECT_FALSE(button->isEnabled());
}

// Refused before the service answers: the button can be pressed again.
TEST_F(AccountWindows, AFailedCodeRequestFreesTheButton) {
  // Nothing is expected to listen on port 1 of loopback, so the request ends in a connection error
  // instead of an answer.
  ServiceAddresses nowhere = ServiceAddresses::FromBase("http://127.0.0.1:1");
  auto* login = Open(new LoginView(nowhere));
  Type(login, "editusername", kNumber);
  Click(login, "bt_yzm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login->overlay()->IsShown(); }, 30000));
  EXPECT_TRUE(login->FindControl<QAbstractButton>("bt_yzm")->isEnabled());
  // A countdown left running would turn the button off again or hold it until zero, though no code
  // was sent.
  EXPECT_FALSE(login->countdown().running());
}

TEST_F(AccountWindows, CodeCountdownThenLogin) {
  // The dialog deletes itself after a successful login, so it is held by a QPointer that can be
  // tested at the end.
  QPointer<LoginView> login = Open(new LoginView(service_->addresses()));
  Type(login, "editusername", kNumber);
  Click(login, "bt_yzm");
  EXPECT_TRUE(login->overlay()->IsShown());
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login->overlay()->IsShown(); }, 10000));
  ASSERT_FALSE(service_->CodeFromLog(kNumber).empty());
  EXPECT_FALSE(login->FindControl("lb_Tips")->isVisibleTo(login));
  EXPECT_TRUE(login->CountdownTimerActive());
  EXPECT_FALSE(login->FindControl<QAbstractButton>("bt_yzm")->isEnabled());  // off from the click on

  auto* codeButton = login->FindControl<QAbstractButton>("bt_yzm");
  // The ticks are called directly, so the test need not last a minute, and no event loop runs
  // between them, so the real timer can't add one. The first shows 59, 58 more bring it to 1, and
  // the sixtieth frees the button.
  login->TickCountdown();
  EXPECT_EQ(codeButton->text(), QStringLiteral("验证码(59)"));
  EXPECT_FALSE(codeButton->isEnabled());
  for (int i = 0; i < 58; ++i) login->TickCountdown();
  EXPECT_EQ(codeButton->text(), QStringLiteral("验证码(1)"));
  login->TickCountdown();
  EXPECT_EQ(codeButton->text(), QStringLiteral("获取验证码"));
  EXPECT_TRUE(codeButton->isEnabled());
  EXPECT_FALSE(login->CountdownTimerActive());

  // A wrong code: the service's message, still logged out, the dialog open.
  const std::string code = service_->CodeFromLog(kNumber);
  // The wrong code is chosen against the real one: if the service happened to issue 000000, 111111
  // is typed instead.
  Type(login, "editpassword", code == "000000" ? "111111" : "000000");
  Click(login, "bt_login");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login->overlay()->IsShown(); }, 10000));
  EXPECT_EQ(TextOf(login.data(), "lb_Tips"), QStringLiteral("验证码错误"));
  EXPECT_FALSE(CurrentSession().loggedIn);

  // The same code is still accepted here, so one wrong attempt must not use it up.
  Type(login, "editpassword", code);
  Click(login, "bt_login");
  // Waits on the session and not on the overlay: the overlay belongs to the dialog, which may
  // already be deleted when the login is done.
  ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentSession().loggedIn; }, 10000));
  EXPECT_EQ(CurrentSession().userName, kNumber);
  // The login is also written to the local store, apart from the session in memory.
  EXPECT_EQ(LocalStore().LoadUser().userName, kNumber);
  EXPECT_TRUE(!login || !login->isVisible());  // closed (and deleted)
}

TEST_F(AccountWindows, SecondCodeTooSoonShowsTheServiceMessage) {
  auto* login = Open(new LoginView(service_->addresses()));
  Type(login, "editusername", kNumber);
  Click(login, "bt_yzm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login->overlay()->IsShown(); }, 10000));
  for (int i = 0; i < 60; ++i) login->TickCountdown();  // the button is free again; the service still says no
  Click(login, "bt_yzm");
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login->overlay()->IsShown(); }, 10000));
  // Only a fragment of the service's message is compared, so the words around it can change
  // without breaking the test.
  EXPECT_TRUE(TextOf(login, "lb_Tips").contains(QStringLiteral("频繁"))) << TextOf(login, "lb_Tips").toStdString();
}

TEST_F(AccountWindows, UnreachableServiceSaysSo) {
  ServiceAddresses nowhere = ServiceAddresses::FromBase("http://127.0.0.1:1");
  auto* login = Open(new LoginView(nowhere));
  Type(login, "editusername", kNumber);
  Type(login, "editpassword", "123456");
  // The number and the code are both well formed, so each button gets past the local checks and
  // really tries to connect. The second round also needs the first failure to have left the dialog
  // usable.
  for (const char* button : {"bt_yzm", "bt_login"}) {
    Click(login, button);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !login->overlay()->IsShown(); }, 30000));
    EXPECT_EQ(TextOf(login, "lb_Tips"), QStringLiteral("服务器连接错误！")) << button;
  }
}

// A service that never answers: the dialog stays live under the overlay, takes no second request, and
// closing it stops the request instead of waiting out the time-out.
TEST_F(AccountWindows, SilentServiceLeavesTheDialogLiveAndClosable) {
  // Lives on the stack for the whole test, so the connection stays open and unanswered until the
  // dialog itself gives it up.
  RawServer silent(RawServer::Mode::Silent);
  QPointer<LoginView> login = Open(new LoginView(ServiceAddresses::FromBase(silent.Url(""))));
  Type(login, "editusername", kNumber);
  Type(login, "editpassword", "123456");
  Click(login, "bt_yzm");
  ASSERT_TRUE(login->overlay()->IsShown());
  QTest::qWait(300);  // the event loop runs meanwhile
  Click(login, "bt_login");
  // Both fields are valid, so only the request already running can have held the login back. The
  // count stays at 1, not 2.
  EXPECT_EQ(login->Jobs().Running(), 1);
  Click(login, "closebtn");
  // The pointer becomes null only when the dialog is really deleted; being hidden would not be
  // enough.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !login; }, 5000));
  EXPECT_FALSE(CurrentSession().loggedIn);
}

TEST_F(AccountWindows, AccountShowsQuotasAndLogsOut) {
  LogIn();
  auto* user = Open(new ViewUser(service_->addresses()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return user->Loaded(); }, 10000));
  EXPECT_EQ(TextOf(user, "lb_username"), QString::fromLatin1(kNumber));
  // A new account starts with 20 in both balances. The payment test below builds on the same
  // figure when it expects 20 + 5000 and 20 + 3000.
  EXPECT_EQ(TextOf(user, "lb_cyyl"), QStringLiteral("20"));
  EXPECT_EQ(TextOf(user, "lb_tqyl"), QStringLiteral("20"));
  EXPECT_EQ(TextOf(user, "lb_qtsl"), QStringLiteral("0"));
  // Each counter under the words for what it counts: fpsl checks, fpcysl extractions.
  EXPECT_EQ(TextOf(user, "lb_cap1"), QString::fromUtf8("已查验发票"));
  EXPECT_EQ(TextOf(user, "lb_cap2"), QString::fromUtf8("已提取发票"));
  EXPECT_EQ(TextOf(user, "lb_cap3"), QString::fromUtf8("提取余量"));
  EXPECT_EQ(TextOf(user, "lb_cap4"), QString::fromUtf8("查验余量"));
  Click(user, "bt_exit");
  // No wait is needed: the logout has taken effect by the time click() returns.
  EXPECT_FALSE(CurrentSession().loggedIn);
  EXPECT_TRUE(LocalStore().LoadUser().userName.empty());
  EXPECT_EQ(CurrentAccountQuota().fpcyye, 20);  // kept after logout

  // Logged out, the window asks with an empty token and shows the quotas it had.
  auto* again = Open(new ViewUser(service_->addresses()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return again->Loaded(); }, 10000));
  EXPECT_EQ(TextOf(again, "lb_cyyl"), QStringLiteral("20"));
  EXPECT_FALSE(CurrentSession().loggedIn);
}

TEST_F(AccountWindows, PackagesThenPaymentNoticedAndQuotasRefreshed) {
  LogIn();
  auto* chong = Open(new ViewChong(service_->addresses()));
  ASSERT_TRUE(QTest::qWaitFor([&] { return chong->Loaded(); }, 10000));
  // The price and the two amounts of the 598 package. The same 5000 and 3000 must turn up in the
  // account's quotas once the order is paid.
  EXPECT_EQ(TextOf(chong, "czje598"), QStringLiteral("598"));
  EXPECT_EQ(TextOf(chong, "lbcz598number"), QStringLiteral("5000"));
  EXPECT_EQ(TextOf(chong, "lbtq598number"), QStringLiteral("3000"));

  auto* erm = Open(new ViewERM(service_->addresses(), 598), ViewERM::kWidth, ViewERM::kHeight);
  // Ordered() means that the order request has been answered, not that it succeeded; the refused
  // order further down is awaited in the same way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return erm->Ordered(); }, 10000));
  auto* qr = erm->findChild<ui::QrView*>();
  ASSERT_NE(qr, nullptr);
  EXPECT_EQ(qr->toolTip().toStdString(), erm->paymentUrl());
  EXPECT_TRUE(erm->PollTimerActive());
  // Reading the symbol needs an outside reader, so this part is skipped where there is none; the
  // tool tip comparison above runs in either case. The picture is doubled in size to give the
  // reader more pixels for each module.
  if (ZbarAvailable()) {  // the symbol on screen reads back as the payment address
    const std::string png = MakeTempDir("qr") + "/qr.png";
    ASSERT_TRUE(qr->grab().scaled(qr->width() * 2, qr->height() * 2).save(QString::fromStdString(png)));
    EXPECT_EQ(ReadQrFromPng(png), erm->paymentUrl());
  }
  // Polling an unpaid order must change nothing; 200 ms are allowed for the answer to come back
  // before that is checked.
  erm->PollOrder();
  QTest::qWait(200);
  EXPECT_FALSE(erm->Paid());

  ASSERT_EQ(service_->PayThroughPage(erm->paymentUrl()), 200);
  // A poll only starts a request, and its answer arrives through the event loop. Each pass of the
  // wait polls again, so the test does not depend on the interval of the window's own timer.
  ASSERT_TRUE(QTest::qWaitFor(
      [&] {
        erm->PollOrder();
        return erm->Paid();
      },
      10000));
  EXPECT_FALSE(erm->PollTimerActive());
  EXPECT_TRUE(TextOf(erm, "lb_paystate").contains(QStringLiteral("支付成功")));
  // The new quotas come from the service after the payment is noticed, so they need a wait of
  // their own. The next line has none and relies on both balances being updated together.
  ASSERT_TRUE(QTest::qWaitFor([&] { return CurrentAccountQuota().fpcyye == 20 + 5000; }, 10000));
  EXPECT_EQ(CurrentAccountQuota().fptqye, 20 + 3000);
}

TEST_F(AccountWindows, ARefusedOrderLeavesTheFrameEmptyAndSaysWhy) {
  LogIn();
  // 199 matches no package, while 198 and 598 do, so the service answers with a refusal.
  auto* erm = Open(new ViewERM(service_->addresses(), 199), ViewERM::kWidth, ViewERM::kHeight);
  ASSERT_TRUE(QTest::qWaitFor([&] { return erm->Ordered(); }, 10000));
  EXPECT_EQ(erm->findChild<ui::QrView*>(), nullptr);
  EXPECT_EQ(TextOf(erm, "lb_paystate"), QStringLiteral("没有这个金额的充值套餐"));
  EXPECT_FALSE(erm->PollTimerActive());
  // The reason appears in the window's state label alone; a message box as well would be recorded
  // here.
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AccountWindows, AnUnencodableAddressClosesOnlyThePaymentWindow) {
  StartService([](server::ServerSettings& s) { s.publicUrl = "http://pay.example.org/" + std::string(4000, 'a'); });
  LogIn();
  QPointer<ViewERM> erm = Open(new ViewERM(service_->addresses(), 198), ViewERM::kWidth, ViewERM::kHeight);
  // Closing may hide the window before it is deleted, so either state ends the wait.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !erm || !erm->isVisible(); }, 10000));
  ASSERT_EQ(boxes_.size(), 1u);
  EXPECT_EQ(boxes_[0].title, QString::fromUtf8(ui::kTitleError));
  EXPECT_TRUE(boxes_[0].text.startsWith(QStringLiteral("http://pay.example.org/aaaa")));
}

TEST_F(AccountWindows, OnlyWebAddressesBecomeQrCodes) {
  EXPECT_TRUE(IsPaymentUrl("http://x/pay"));
  EXPECT_TRUE(IsPaymentUrl("HTTPS://x/pay"));
  for (const char* bad : {"ftp://x/pay", "javascript:alert(1)", "weixin://wxpay", "http://", ""}) {
    EXPECT_FALSE(IsPaymentUrl(bad)) << bad;
  }
  // The order itself succeeds, but its address is no web address, so the window shows no symbol.
  // Unlike the address that is too long, this raises no message box.
  StartService([](server::ServerSettings& s) { s.publicUrl = "weixin://wxpay/bizpayurl"; });
  LogIn();
  auto* erm = Open(new ViewERM(service_->addresses(), 198), ViewERM::kWidth, ViewERM::kHeight);
  ASSERT_TRUE(QTest::qWaitFor([&] { return erm->Ordered(); }, 10000));
  EXPECT_EQ(erm->findChild<ui::QrView*>(), nullptr);
  EXPECT_TRUE(boxes_.empty());
}

TEST_F(AccountWindows, RecordsLoadOnOpenNumberedAcrossPagesWithUnpaidOrders) {
  LogIn();
  std::string unpaid;  // the oldest order, never paid
  // 120 orders at 50 to a page make three pages of 50, 50 and 20 rows. They are created and paid
  // without any window, and only the first stays unpaid.
  for (int i = 0; i < 120; ++i) {
    auto order = CreatePaymentOrder(service_->addresses(), CurrentSession().token, 198, ServiceClient());
    ASSERT_TRUE(order);
    if (i == 0)
      unpaid = order->outTradeNo;
    else
      ASSERT_EQ(service_->PayThroughPage(order->url), 200);
  }
  auto* list = Open(new ViewChongZhi(service_->addresses()));
  // Dates are written without leading zeros. The default range ends tomorrow, so orders made today
  // fall inside it.
  EXPECT_EQ(list->StartText(), "2021-7-1");
  EXPECT_EQ(list->EndText(), TomorrowText());
  ui::RowTable<RechargeRow>& table = list->Table();
  // The first page comes without a search.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !list->Loading() && table.RowCount() > 0; }, 10000));
  EXPECT_EQ(table.RowCount(), 50);
  QWidget* hint = list->FindControl("lb_hint");
  ASSERT_NE(hint, nullptr);
  EXPECT_FALSE(hint->isVisible());

  const QAbstractItemModel* model = table.view()->model();
  ASSERT_EQ(model->columnCount(), 6);  // no check boxes: nothing acts on ticked orders
  QStringList headers;
  for (int c = 0; c < model->columnCount(); ++c) headers << model->headerData(c, Qt::Horizontal).toString();
  EXPECT_EQ(headers.join(QStringLiteral(",")), QStringLiteral("序号,下单时间,充值时间,订单号,金额(元),状态"));
  EXPECT_FALSE(model->index(0, 0).data(Qt::CheckStateRole).isValid());

  // Presses a button and waits until nothing is loading. It also serves presses that change
  // nothing, such as going back from the first page.
  auto load = [&](const char* button) {
    Click(list, button);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list->Loading(); }, 10000));
  };
  // Walks through the pages and tries to leave at both ends: next on page 3 stays there, and so
  // does previous on page 1. Numbers run on across pages, so the first row shows (page - 1) * 50 +
  // 1, which is 101 on page 3.
  struct Step {
    const char* button;
    int page;
    int rows;
    const char* first;  // the first row's number
  } steps[] = {{"bt_search", 1, 50, "1"},    {"bt_xiayiye", 2, 50, "51"},   {"bt_zuihouye", 3, 20, "101"},
               {"bt_xiayiye", 3, 20, "101"}, {"bt_shangyiye", 2, 50, "51"}, {"bt_zuiqianye", 1, 50, "1"},
               {"bt_shangyiye", 1, 50, "1"}};
  for (const Step& s : steps) {
    load(s.button);
    EXPECT_EQ(list->page(), s.page) << s.button;
    EXPECT_EQ(table.RowCount(), s.rows) << s.button;
    EXPECT_EQ(model->index(0, 0).data().toString(), QString::fromLatin1(s.first)) << s.button;
    EXPECT_EQ(TextOf(list, "lb_zongyeshu"), QStringLiteral("3"));
    EXPECT_EQ(TextOf(list, "e_number"), QString::number(s.page));
  }
  EXPECT_EQ(model->index(49, 0).data().toString(), QStringLiteral("50"));
  // A reference into the table's own row, so it is read only before the next load replaces the
  // rows. A field that is absent becomes "?", which an empty cell can't match.
  const RechargeRecord& newest = table.Row(0)->record;
  EXPECT_EQ(model->index(0, 1).data().toString().toStdString(), newest.createTime.value_or("?"));
  EXPECT_EQ(model->index(0, 2).data().toString().toStdString(), newest.payTime.value_or("?"));
  // Without this, an empty payment time in both the record and the cell would pass the comparison
  // above.
  EXPECT_FALSE(newest.payTime.value_or("").empty());
  EXPECT_EQ(model->index(0, 3).data().toString().toStdString(), newest.outTradeNo.value_or("?"));
  // Amounts show two decimals even when they are whole: 198 reads 198.00.
  EXPECT_EQ(model->index(0, 4).data().toString(), QStringLiteral("198.00"));
  EXPECT_EQ(model->index(0, 5).data().toString(), QStringLiteral("已支付"));

  // The unpaid order is listed, last, with its state and no payment time.
  load("bt_zuihouye");
  ASSERT_EQ(table.RowCount(), 20);
  EXPECT_EQ(model->index(19, 0).data().toString(), QStringLiteral("120"));
  // The first order created sits in row 120, which shows that the list runs from newest to oldest.
  EXPECT_EQ(model->index(19, 3).data().toString().toStdString(), unpaid);
  EXPECT_EQ(model->index(19, 2).data().toString(), QString());
  EXPECT_EQ(model->index(19, 5).data().toString(), QStringLiteral("未支付"));

  // A range with no orders says so.
  list->FindControl<ui::DateField>("dt_dateend")->SetDate(QDate(2021, 7, 2));
  load("bt_search");
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(TextOf(list, "lb_hint"), QStringLiteral("所选日期内没有充值记录"));
  // An empty result still counts as one page, never as zero.
  EXPECT_EQ(TextOf(list, "lb_zongyeshu"), QStringLiteral("1"));

  // A reversed range is explained, not asked for.
  list->FindControl<ui::DateField>("dt_datestart")->SetDate(QDate(2024, 5, 1));
  list->FindControl<ui::DateField>("dt_dateend")->SetDate(QDate(2024, 4, 1));
  Click(list, "bt_search");
  // Checked right after the click, with no event loop in between: a request on its way would still
  // be loading.
  EXPECT_FALSE(list->Loading());
  EXPECT_EQ(table.RowCount(), 0);
  EXPECT_TRUE(hint->isVisible());
  EXPECT_EQ(TextOf(list, "lb_hint"), QStringLiteral("开始日期晚于结束日期，请重新选择日期"));
  EXPECT_EQ(TextOf(list, "lb_zongyeshu"), QStringLiteral("1"));
  EXPECT_EQ(TextOf(list, "e_number"), QStringLiteral("1"));

  // Back to a range with orders: the hint goes.
  list->FindControl<ui::DateField>("dt_dateend")->SetDate(QDate(2099, 1, 1));
  load("bt_search");
  EXPECT_EQ(table.RowCount(), 50);
  EXPECT_FALSE(hint->isVisible());
}

// The window class of the modal window that `button` of the main window opens (closed at once), or "".
QString OpenedBy(View* view, const char* button) {
  QString seen;
  QTimer::singleShot(0, [&] {
    if (auto* w = qobject_cast<ui::Window*>(QApplication::activeModalWidget())) {
      seen = w->options().class_name;
      w->Close(0);
    }
  });
  view->FindControl<QAbstractButton>(QString::fromLatin1(button))->click();
  return seen;
}

TEST_F(AccountWindows, MainWindowEntriesAskForALoginFirst) {
  std::unique_ptr<View> view(CreateMainWindow(""));
  ASSERT_NE(view, nullptr);
  // Cleared again after the window is created, so the checks below start logged out whatever
  // creating it did to the session.
  CurrentSession() = Session{};
  for (const char* button : {"bt_login", "bt_vip", "bt_chongzhilist"}) {
    EXPECT_TRUE(view->FindControl(button)->isEnabled()) << button;
    EXPECT_EQ(OpenedBy(view.get(), button), QStringLiteral("loginview")) << button;
  }
  EXPECT_TRUE(view->FindControl("hl_login")->isVisibleTo(view.get()));

  // The login is set by hand, without a service. ShowLoginState must follow, since changing the
  // session alone does not tell the window.
  CurrentSession().loggedIn = true;
  CurrentSession().userName = kNumber;
  view->ShowLoginState();
  // The same two buttons that led to the login before now open their own windows.
  EXPECT_EQ(OpenedBy(view.get(), "bt_vip"), QStringLiteral("viewuser"));
  EXPECT_EQ(OpenedBy(view.get(), "bt_chongzhilist"), QStringLiteral("fpchongzhilist"));
  EXPECT_EQ(OpenedBy(view.get(), "bt_user"), QStringLiteral("viewuser"));
}

}  // namespace
}  // namespace quillet::test
