// Manual verification and the invoice detail window against the companion service in-process: an
// invoice registered in the service's registry, checked by its QR text, shown in full and copied.
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>
#include <cstdlib>

#include "app/view_fp.h"
#include "app/view_fpcy_input.h"
#include "app_test_env.h"
#include "live_service.h"
#include "server/sqlite_registry.h"
#include "service/session.h"
#include "support/invoice_fixtures.h"
#include "support/wait_for.h"
#include "ui/date_field.h"

namespace quillet::test {
namespace {

// Drives the invoice detail window and the QR input window through their named controls while a
// companion service runs inside the test. The fixture writes two invoices into the service's
// database, logs in and puts the token into the process-wide session, which CheckedRecordId and
// the input window depend on. Answers arrive through the event loop, so tests poll with WaitFor
// before they read labels, and message boxes land in boxes_ by way of a hook. A window made by a
// test is followed by a QPointer, and the test ends by closing it and waiting for that pointer to
// turn null.
constexpr const char* kDigitalQrText = "01,31,,25322000000337005189,8819.60,20250722,,BB34";

// The shared invoices with what the detail window shows besides: a cipher, a second line, a goods name
// long enough for the smaller font.
InvoiceData RegisteredInvoice() {
  InvoiceData d = OlderInvoice();
  d.cipher = "75249+583&gt;52/415";
  // This line takes row 1 of the detail table, which pushes the total to row 2. Its zero amounts
  // leave the invoice total at 2 × 90.57 = 181.14, and its "0.00" must come out as "0" in lb_dj1.
  d.goods.push_back({"*印刷品*杂志", "", "本", "1", "0.00", "0.00", "0%", ""});
  return d;
}

InvoiceData RegisteredDigitalInvoice() {
  // Number, date and total stay as the fixture has them, because kDigitalQrText has to agree with
  // all three for the check to succeed.
  InvoiceData d = DigitalInvoice();
  d.goods[0].name = "*公共安全设备*点型光电感烟火灾探测器";
  return d;
}

// googletest builds a new object for each test, so folder, service and boxes start fresh. What
// outlives the object (environment variable, session, message hook) is reset in TearDown.
class VerificationWindows : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(UseBuildSkin());
    folder_ = MakeTempDir("verify");
    service_ = std::make_unique<LiveService>(folder_);
    setenv("QUILLET_SERVICE_URL", service_->addresses().base.c_str(), 1);
    // Opens the running service's own database file, so the invoices are registered without a
    // request. The registry is a local and goes away when SetUp returns.
    server::SqliteInvoiceRegistry registry;
    std::string error;
    ASSERT_TRUE(registry.Open(folder_ + "/service.db", &error)) << error;
    ASSERT_TRUE(registry.Register(RegisteredInvoice(), "fixture", 1));
    ASSERT_TRUE(registry.Register(RegisteredDigitalInvoice(), "fixture", 1));
    Answer login = service_->Login("13900139001");
    ASSERT_TRUE(login.Succeeded());
    // Starts from a default session so that nothing set by an earlier test is carried along; only
    // the token and the login flag are then filled in.
    CurrentSession() = Session{};
    // Both dereferences rest on the assertion above: an answer that failed has no token to read.
    CurrentSession().token = *StringMember(*login.ResultObject(), "token");
    CurrentSession().loggedIn = true;
    // The lambda keeps this and appends to boxes_, so TearDown must put the previous hook back
    // before the object is destroyed, or a later box would be written to a dead vector.
    previousHook_ = ui::SetMessageHook([this](const ui::MessageRequest& r) { boxes_.push_back(r.text); });
  }
  void TearDown() override {
    ui::SetMessageHook(previousHook_);
    unsetenv("QUILLET_SERVICE_URL");
    CurrentSession() = Session{};
  }
  // The record id of a check made directly against the service.
  std::string CheckedRecordId() {
    // Posts the older invoice's fields with the session's token and turns the number in the answer
    // into text. ASSERT cannot be used in a function that returns a value, so a failed check is
    // recorded by EXPECT and gives "".
    std::string body;
    ServiceClient().PostJson(
        service_->addresses().fpCheck, CurrentSession().token,
        R"({"fpdm":"032001900311","fphm":"25577301","kprq":"2020-11-12","jym":"975117","kpje":"100000"})", &body,
        30000);
    Answer answer = Answer::FromUtf8(body);
    EXPECT_TRUE(answer.Succeeded()) << body;
    return answer.Succeeded() ? std::to_string(answer.Result()->GetInt64()) : "";
  }
  template <typename W>
  static QString Text(W* window, const char* name) {
    // W is a template parameter, so the word template is needed for the compiler to read
    // FindControl<QLabel> as a call and not as a comparison.
    auto* label = window->template FindControl<QLabel>(QString::fromLatin1(name));
    // A marker instead of an empty string: a test that expects an empty label must not pass
    // because the label does not exist.
    return label ? label->text() : QStringLiteral("<missing>");
  }

  std::string folder_;
  std::unique_ptr<LiveService> service_;
  std::vector<QString> boxes_;
  ui::MessageHook previousHook_;
};

TEST_F(VerificationWindows, DetailShowsEveryFieldAndCopiesIt) {
  auto* view = new ViewFP({CheckedRecordId()}, 0, service_->addresses());
  // Close() does not destroy the window at once. The QPointer turns null when it is really gone,
  // which the last line waits for so that no window reaches into the next test.
  QPointer<ViewFP> guard(view);
  ASSERT_TRUE(view->Create(QStringLiteral("当前发票"), 800, 572));
  view->show();
  // The buyer's name comes with the service's answer, so the checks below, which read labels
  // filled by the same answer, have to stand after this wait.
  EXPECT_TRUE(WaitFor([&] { return Text(view, "lb_gfmc") == QString::fromUtf8("四川某电器股份有限公司"); }))
      << Text(view, "lb_gfmc").toStdString();
  EXPECT_EQ(Text(view, "lb_title"), QString::fromUtf8("江苏普通电子发票"));
  EXPECT_EQ(Text(view, "lbcyjg"), QString::fromUtf8("查验无误"));
  EXPECT_EQ(Text(view, "lb_fphm"), QStringLiteral("25577301"));
  EXPECT_EQ(Text(view, "lb_jshjxx"), QStringLiteral("181.14"));
  // 181.14 in financial numerals: 壹佰捌拾壹圆 is 181, 壹角 is 0.1 and 肆分 is 0.04.
  EXPECT_EQ(Text(view, "lb_jshjdx"), QString::fromUtf8("壹佰捌拾壹圆壹角肆分"));
  EXPECT_EQ(Text(view, "lb_mm"), QStringLiteral("75249+583&>52/415"));  // only the letters "gt;" are replaced
  EXPECT_EQ(Text(view, "lb_wwmc1"), QString::fromUtf8("*印刷品*杂志"));
  EXPECT_EQ(Text(view, "lb_dj0"), QStringLiteral("90.57"));
  EXPECT_EQ(Text(view, "lb_count0"), QStringLiteral("2"));
  EXPECT_EQ(Text(view, "lb_dj1"), QStringLiteral("0"));
  EXPECT_EQ(Text(view, "lb_sl0"), QStringLiteral("0%"));
  // Rows count from 0 and the total follows the goods: two goods lines take 0 and 1, so the total
  // is row 2.
  EXPECT_EQ(Text(view, "lb_hjmc2"), QString::fromUtf8("合计"));
  EXPECT_EQ(Text(view, "lb_hjje2"), QStringLiteral("181.14"));
  EXPECT_EQ(view->FindControl("bt_copy_hjmc2"), nullptr);  // a caption has nothing to copy
  // The result once: "查验无误" says it all.
  EXPECT_FALSE(view->FindControl("lbdbjg")->isVisible());
  EXPECT_NE(view->FindControl("bt_copy_jshjdx"), nullptr);
  EXPECT_TRUE(Text(view, "text_url").contains(QStringLiteral("/fp/file/")));

  // Every copy button puts its label's text on the clipboard.
  const auto buttons = view->findChildren<QPushButton*>(QRegularExpression(QStringLiteral("^bt_copy_")));
  // A lower bound of 32, so that the loop below cannot pass by finding few buttons or none.
  EXPECT_GE(buttons.size(), 17 + 2 * 7 + 1);
  for (QPushButton* button : buttons) {
    QString label = button->objectName();
    // Button and label are paired by name alone: bt_copy_jshjdx copies lb_jshjdx. A new copy
    // button has to keep to this or the lookup gives "<missing>".
    label.replace(QStringLiteral("bt_copy_"), QStringLiteral("lb_"));
    // Overwrites what the previous button copied; a button that does nothing then leaves
    // "<before>" and fails.
    QGuiApplication::clipboard()->setText(QStringLiteral("<before>"));
    QTest::mouseClick(button, Qt::LeftButton);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), Text(view, label.toLatin1().constData()))
        << button->objectName().toStdString();
  }
  // One record: last does nothing, first reloads it.
  QTest::mouseClick(view->FindControl<QPushButton>("bt_zuihouye"), Qt::LeftButton);
  EXPECT_EQ(view->index(), 0);
  view->Close();
  EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

TEST_F(VerificationWindows, StepsThroughRecordsAndAnOtherAccountsIdStaysEmpty) {
  // Both checks are of the same invoice, so the first and third records look alike and index() has
  // to tell them apart.
  const std::string first = CheckedRecordId();
  const std::string second = CheckedRecordId();
  auto* view = new ViewFP({first, "999999", second}, 0, service_->addresses());
  QPointer<ViewFP> guard(view);
  ASSERT_TRUE(view->Create(QStringLiteral("当前发票"), 800, 572));
  view->show();
  EXPECT_TRUE(WaitFor([&] { return Text(view, "lbcyjg") == QString::fromUtf8("查验无误"); }))
      << Text(view, "lbcyjg").toStdString();
  QTest::mouseClick(view->FindControl<QPushButton>("bt_xiayiye"), Qt::LeftButton);
  EXPECT_EQ(view->index(), 1);
  // The edit counts from 1 and index() from 0, so index 1 is shown as 2.
  EXPECT_EQ(view->FindControl<QLineEdit>("e_number")->text(), QStringLiteral("2"));
  QTest::qWait(300);  // the unknown record answers "not found": the window stays cleared
  // Stepping must wipe the first record's labels, or its buyer and result would be read as
  // belonging to the second.
  EXPECT_EQ(Text(view, "lbcyjg"), QString::fromUtf8("未查验"));
  EXPECT_EQ(Text(view, "lb_gfmc"), QString());
  QTest::mouseClick(view->FindControl<QPushButton>("bt_zuihouye"), Qt::LeftButton);
  EXPECT_EQ(view->index(), 2);
  // The label stood at 未查验 just before, so this text can only come from loading the third record.
  EXPECT_TRUE(WaitFor([&] { return Text(view, "lbcyjg") == QString::fromUtf8("查验无误"); }))
      << Text(view, "lbcyjg").toStdString();
  view->Close();
  EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

TEST_F(VerificationWindows, PastedQrTextIsCheckedAndOpensTheDetail) {
  auto* input = new ViewFpcyInput(service_->addresses());
  QPointer<ViewFpcyInput> guard(input);
  ASSERT_TRUE(input->Create(QString::fromUtf8("发票查验"), 500, 572));
  input->show();
  // As a scanner types it, character by character.
  QTest::keyClicks(input->FindControl<QLineEdit>("e_ewm"), QString::fromLatin1(kDigitalQrText));
  EXPECT_EQ(input->FindControl<QLineEdit>("e_ewm")->text(), QString());
  EXPECT_EQ(input->FindControl<QLineEdit>("e_fpdm")->text(), QString());
  // Split at the commas, the third part is empty and leaves e_fpdm blank, the fourth is the
  // number, the fifth the total 8819.60, and the sixth, 20250722, becomes 2025-07-22. Without a
  // code, e_jym takes the total and its caption changes to match.
  EXPECT_EQ(input->FindControl<QLineEdit>("e_fphm")->text(), QStringLiteral("25322000000337005189"));
  EXPECT_EQ(input->DateText(), QStringLiteral("2025-07-22"));
  EXPECT_EQ(input->FindControl<QLineEdit>("e_jym")->text(), QStringLiteral("8819.60"));
  EXPECT_EQ(Text(input, "lb_jym"), QString::fromUtf8("价税合计:"));

  // The detail window opens modally on the new record; look at it, then close it.
  QString shownBuyer, shownResult;
  bool sawDetail = false;
  QTimer poll;
  // A timer also fires inside the nested event loop of a modal window, where the test's own next
  // statement would have to wait for the window to close.
  QObject::connect(&poll, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* detail = qobject_cast<ViewFP*>(w);
      // Windows still hidden or not yet filled are passed over and looked at again on the next
      // tick. The texts are copied before Close(), since the labels go with the window.
      if (!detail || !detail->isVisible() || Text(detail, "lb_gfmc").isEmpty()) continue;
      sawDetail = true;
      shownBuyer = Text(detail, "lb_gfmc");
      shownResult = Text(detail, "lbcyjg");
      detail->Close();
    }
  });
  poll.start(50);
  QTest::mouseClick(input->FindControl<QPushButton>("bt_cy"), Qt::LeftButton);
  ASSERT_TRUE(WaitFor([&] { return sawDetail; }));
  poll.stop();
  EXPECT_EQ(shownBuyer, QString::fromUtf8("无锡某工程有限公司"));
  EXPECT_EQ(shownResult, QString::fromUtf8("查验无误"));
  // The fields stay after the answer; 清空 empties them.
  EXPECT_EQ(input->FindControl<QLineEdit>("e_fphm")->text(), QStringLiteral("25322000000337005189"));
  EXPECT_EQ(input->DateText(), QStringLiteral("2025-07-22"));
  EXPECT_TRUE(boxes_.empty());
  QTest::mouseClick(input->FindControl<QPushButton>("bt_clear"), Qt::LeftButton);
  for (const char* name : {"e_fpdm", "e_fphm", "dt_kprq", "e_jym"})
    EXPECT_EQ(input->FindControl<QLineEdit>(QString::fromLatin1(name))->text(), QString()) << name;
  input->Close();
  EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

TEST_F(VerificationWindows, InputMistakesAndUnknownInvoices) {
  auto* input = new ViewFpcyInput(service_->addresses());
  QPointer<ViewFpcyInput> guard(input);
  ASSERT_TRUE(input->Create(QString::fromUtf8("发票查验"), 500, 572));
  input->show();
  // Fills the four fields, presses the check button and returns the tip straight away. That works
  // only because these mistakes are found before a request is sent.
  auto set = [&](const char* code, const char* number, QDate date, const char* second) {
    input->FindControl<QLineEdit>("e_fpdm")->setText(QString::fromLatin1(code));
    input->FindControl<QLineEdit>("e_fphm")->setText(QString::fromLatin1(number));
    input->FindControl<ui::DateField>("dt_kprq")->SetDate(date);
    input->FindControl<QLineEdit>("e_jym")->setText(QString::fromLatin1(second));
    QTest::mouseClick(input->FindControl<QPushButton>("bt_cy"), Qt::LeftButton);
    return Text(input, "lb_Tips");
  };
  // Today is an accepted issue date whenever the test runs, so each case below is wrong in one
  // field only.
  const QDate today = QDate::currentDate();
  // Twelve digits like the accepted 032001900311 but with one digit changed, so the refusal is not
  // about length.
  EXPECT_EQ(set("032001900301", "25577301", today, "975117"), QString::fromUtf8("发票代码输入不正确！"));
  EXPECT_EQ(set("032001900311", "2557730", today, "975117"), QString::fromUtf8("发票号码输入不正确！"));
  // An empty code goes only with a 20-digit number. With 8 digits it is the number that gets
  // reported, not the missing code.
  EXPECT_EQ(set("", "25577301", today, "975117"), QString::fromUtf8("发票号码输入不正确！"));
  EXPECT_EQ(set("032001900311", "25577301", today.addYears(-6), "975117"),
            QString::fromUtf8("开票日期输入不正确,只能查询最近5年内发票！"));
  EXPECT_EQ(set("032001900311", "25577301", today, "97511"), QString::fromUtf8("校验码后六位输入不正确！"));
  // A fully digital number with no code asks for the total with tax.
  input->FindControl<QLineEdit>("e_fpdm")->clear();
  input->FindControl<QLineEdit>("e_fphm")->setText(QStringLiteral("25322000000337005189"));
  // setText moves no focus, so the focus-lost notification that switches the caption is sent by
  // hand.
  input->Emit(QString::fromLatin1(ui::kNotifyKillFocus), input->FindControl("e_fphm"));
  EXPECT_EQ(Text(input, "lb_jym"), QString::fromUtf8("价税合计:"));
  EXPECT_EQ(set("", "25322000000337005189", today, "0"), QString::fromUtf8("价税合计输入不正确"));
  EXPECT_TRUE(boxes_.empty());

  input->Close();
  EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

// The four fields as typed, to see them survive an answer.
struct TypedFields {
  QString code, number, date, second;
  bool operator==(const TypedFields& o) const {
    return code == o.code && number == o.number && date == o.date && second == o.second;
  }
};

TypedFields FieldsOf(ViewFpcyInput* input) {
  // The date is read as plain text from its line edit, so a change of spelling would show up in
  // the comparison too.
  return {input->FindControl<QLineEdit>("e_fpdm")->text(), input->FindControl<QLineEdit>("e_fphm")->text(),
          input->FindControl<QLineEdit>("dt_kprq")->text(), input->FindControl<QLineEdit>("e_jym")->text()};
}

// One wrong value is mended in place: whatever the service answers, the typed fields stay.
TEST_F(VerificationWindows, FieldsSurviveEveryAnswer) {
  // The first number is one above the registered 25322000000337005189 and the second total is one
  // cent over 8819.60. The dates are typed in three spellings that must all end as 2025-07-22.
  struct Case {
    const char* name;
    const char* number;
    const char* date;  // as typed
    const char* total;
    bool expiredLogin;
    const char* box;  // "" when the detail window opens instead
  } cases[] = {
      {"not found", "25322000000337005190", "20250722", "8819.60", false, "查无此票"},
      {"mismatch", "25322000000337005189", "2025/07/22", "8819.61", false, ""},
      {"expired login", "25322000000337005189", "2025-07-22", "8819.60", true, "登录已失效，请重新登录"},
  };
  const std::string token = CurrentSession().token;
  for (const Case& c : cases) {
    // Set anew in each round, so a case placed after the expired one would get the working token
    // back.
    CurrentSession().token = c.expiredLogin ? "0123456789abcdef" : token;
    boxes_.clear();
    auto* input = new ViewFpcyInput(service_->addresses());
    QPointer<ViewFpcyInput> guard(input);
    ASSERT_TRUE(input->Create(QString::fromUtf8("发票查验"), 500, 572));
    input->show();
    QTest::keyClicks(input->FindControl<QLineEdit>("e_fphm"), QString::fromLatin1(c.number));
    auto* date = input->FindControl<QLineEdit>("dt_kprq");
    QTest::keyClicks(date, QString::fromLatin1(c.date));
    // Typing alone does not finish the edit, so the signal is emitted here. It turns 20250722 into
    // 2025-07-22, and it has to come before the fields are recorded, or that rewriting would look
    // like a lost value.
    emit date->editingFinished();
    QTest::keyClicks(input->FindControl<QLineEdit>("e_jym"), QString::fromLatin1(c.total));
    const TypedFields typed = FieldsOf(input);
    EXPECT_EQ(typed.date, QStringLiteral("2025-07-22")) << c.name;

    bool sawDetail = false;
    QString shownResult;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
      for (QWidget* w : QApplication::topLevelWidgets()) {
        auto* detail = qobject_cast<ViewFP*>(w);
        // A check that disagrees shows no buyer or seller: the result line tells the window is filled.
        if (!detail || !detail->isVisible() || Text(detail, "lbcyjg").isEmpty()) continue;
        sawDetail = true;
        shownResult = Text(detail, "lbcyjg");
        detail->Close();
      }
    });
    poll.start(50);
    QTest::mouseClick(input->FindControl<QPushButton>("bt_cy"), Qt::LeftButton);
    // An empty tip shows that the input was accepted, so what follows is the service's answer and
    // not a local refusal.
    EXPECT_EQ(Text(input, "lb_Tips"), QString()) << c.name;
    if (*c.box) {
      ASSERT_TRUE(WaitFor([&] { return !boxes_.empty(); })) << c.name;
      EXPECT_EQ(boxes_[0], QString::fromUtf8(c.box)) << c.name;
    } else {
      ASSERT_TRUE(WaitFor([&] { return sawDetail; })) << c.name;
      EXPECT_NE(shownResult, QString::fromUtf8("查验无误")) << c.name;
    }
    // The box or window can appear while the job is still finishing; comparing the fields now
    // would miss a change made at its end.
    EXPECT_TRUE(WaitFor([&] { return input->Jobs().Running() == 0; })) << c.name;
    poll.stop();
    EXPECT_TRUE(FieldsOf(input) == typed)
        << c.name << ": " << FieldsOf(input).number.toStdString() << " " << FieldsOf(input).date.toStdString();
    input->Close();
    EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
  }
  CurrentSession().token = token;
}

// No invoice is issued on a later day: the date is refused before anything is sent.
TEST_F(VerificationWindows, AFutureIssueDateSendsNothing) {
  auto* input = new ViewFpcyInput(service_->addresses());
  QPointer<ViewFpcyInput> guard(input);
  ASSERT_TRUE(input->Create(QString::fromUtf8("发票查验"), 500, 572));
  input->show();
  const QDate tomorrow = QDate::currentDate().addDays(1);
  input->FindControl<QLineEdit>("e_fpdm")->setText(QStringLiteral("032001900311"));
  input->FindControl<QLineEdit>("e_fphm")->setText(QStringLiteral("25577301"));
  input->FindControl<ui::DateField>("dt_kprq")->SetDate(tomorrow);
  input->FindControl<QLineEdit>("e_jym")->setText(QStringLiteral("975117"));
  QTest::mouseClick(input->FindControl<QPushButton>("bt_cy"), Qt::LeftButton);
  // Checked right after the click: a request that had been started would still be counted here.
  EXPECT_EQ(input->Jobs().Running(), 0);
  EXPECT_EQ(Text(input, "lb_Tips"), QString::fromUtf8("开票日期不能晚于今天！"));
  // Gives a late answer time to raise a box before boxes_ is expected to be empty.
  QTest::qWait(200);
  EXPECT_TRUE(boxes_.empty());
  EXPECT_EQ(input->DateText(), tomorrow.toString(QStringLiteral("yyyy-MM-dd")));  // kept to be mended

  // An unreadable date says so instead of the five-year rule.
  auto* date = input->FindControl<ui::DateField>("dt_kprq");
  // Month 13 is no date, and setText puts it into the field as raw text, which SetDate could not
  // do.
  date->setText(QStringLiteral("2025-13-01"));
  QTest::mouseClick(input->FindControl<QPushButton>("bt_cy"), Qt::LeftButton);
  EXPECT_EQ(input->Jobs().Running(), 0);
  // The expected text is the field's own hint, so its wording may change freely; the next line
  // rules out that both are merely empty.
  EXPECT_EQ(Text(input, "lb_Tips"), date->Hint());
  EXPECT_FALSE(date->Hint().isEmpty());
  input->Close();
  EXPECT_TRUE(WaitFor([&] { return guard.isNull(); }));
}

}  // namespace
}  // namespace quillet::test
