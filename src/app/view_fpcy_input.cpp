/*
 * Collects one invoice's code, number, issue date and second value, and has the service check
 * them. OnCreate looks up the controls and wires their events, so the handlers depend on it having
 * run; most of them test a control's pointer before using it. Verify reads the fields, shows the
 * first mistake InputMistake finds in the tips line, or else starts a job whose reply goes to
 * Checked. The label beside the second value follows the kind of invoice, set by typing or by a
 * scan, and InputMistake builds its last message from that label.
 */
#include "app/view_fpcy_input.h"

#include <QDate>
#include <QLabel>
#include <QLineEdit>

#include "app/modal_window.h"
#include "app/reply_failure.h"
#include "app/view_fp.h"
#include "common/codecs.h"
#include "invoice/check_request.h"
#include "invoice/code_rules.h"
#include "invoice/scan_fill.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/date_field.h"
#include "ui/message_box.h"
#include "ui/notification.h"
#include "ui/utf8_text.h"

namespace quillet {
namespace {

constexpr long kCheckTimeoutMs = 30000;
constexpr int kDetailWidth = 800;
constexpr int kDetailHeight = 572;

ui::WindowOptions FpcyOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fpcy.ui");
  options.class_name = QStringLiteral("fpcy");
  options.system_close = ui::SystemClose::kIgnore;  // only the window's own button closes it
  return options;
}

void ShowError(QWidget* owner, const char* text) {
  ui::ShowMessage(owner, QString::fromUtf8(text), QString::fromUtf8(ui::kTitlePlain), ui::MessageIcon::kError);
}

}  // namespace

ViewFpcyInput::ViewFpcyInput(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(FpcyOptions(), owner), addresses_(std::move(addresses)) {}

void ViewFpcyInput::OnCreate() {
  ewm_ = FindControl<QLineEdit>("e_ewm");
  fpdm_ = FindControl<QLineEdit>("e_fpdm");
  fphm_ = FindControl<QLineEdit>("e_fphm");
  kprq_ = FindControl<ui::DateField>("dt_kprq");
  jym_ = FindControl<QLineEdit>("e_jym");
  jymLabel_ = FindControl<QLabel>("lb_jym");
  tips_ = FindControl<QLabel>("lb_Tips");
  Jobs().SetOverlay(new ui::BusyOverlay(this));
  if (kprq_) kprq_->clear();
  if (jym_) jym_->clear();

  OnClick("closebtn", [this] { Close(); });
  OnClick("bt_sm", [this] {
    if (ewm_) ewm_->setFocus();
  });
  OnClick("bt_cy", [this] { Verify(); });
  OnClick("bt_clear", [this] {
    ClearFields();
    if (tips_) tips_->clear();
  });
  // Leaving the number decides too: a fully digital invoice has no code.
  On(ui::kNotifyKillFocus, "e_fpdm", [this](const ui::Notification&) { CodeLeft(); });
  On(ui::kNotifyKillFocus, "e_fphm", [this](const ui::Notification&) { CodeLeft(); });
  On(ui::kNotifyTextChanged, "e_ewm", [this](const ui::Notification&) {
    if (ewm_) ScanChanged(ewm_->text());
  });
  if (ewm_) ewm_->setFocus();
}

QString ViewFpcyInput::DateText() const { return kprq_ ? kprq_->DateText() : QString(); }

// An empty text leaves the label as it was, so a kind without a label text keeps the one shown
// before.
void ViewFpcyInput::SetLabel(const std::string& utf8) {
  if (jymLabel_ && !utf8.empty()) jymLabel_->setText(ui::FromUtf8(utf8));
}

// Runs when the code or the number loses focus. With an empty code the number is judged alone, and
// the label changes only if it passes. A wrong code gives a tip and keeps the old label, since no
// kind can be told from it.
void ViewFpcyInput::CodeLeft() {
  if (!fpdm_ || !tips_) return;
  const std::string code = ui::ToUtf8(fpdm_->text());
  const std::string number = fphm_ ? ui::ToUtf8(fphm_->text()) : "";
  if (code.empty()) {
    tips_->clear();
    if (IsValidCodeAndNumber(code, number)) SetLabel(SecondValueLabel(kKindFullyDigital));
    return;
  }
  if (!IsValidInvoiceCode(code)) {
    tips_->setText(QString::fromUtf8("发票代码输入不正确！"));
    return;
  }
  tips_->clear();
  SetLabel(SecondValueLabel(InvoiceKindOf(code)));
}

// Called at every change of the scan field, so a text typed key by key is tested again until it is
// complete. The caller has already checked ewm_, which is why it is used here without a test.
void ViewFpcyInput::ScanChanged(const QString& text) {
  const std::string utf8 = ui::ToUtf8(text);
  // A text without a trailing comma is complete at its check sum; the comma a scanner may still type
  // after it is no start of a new text.
  if (utf8 == "," || utf8 == "\xEF\xBC\x8C") {
    ewm_->clear();
    return;
  }
  if (!IsCompleteScan(utf8)) return;
  // The text is already copied to utf8, so the field can be emptied for the next scan before the
  // copy is taken apart.
  ewm_->clear();
  // Empty fields keep their places, so the fully digital form (no code, no check code) reads right.
  auto fill = ScanFillFor(utf8);
  if (!fill) return;
  ClearFields();  // a new invoice: nothing of the last one stays
  SetLabel(fill->label);
  if (jym_ && !fill->secondValue.empty()) jym_->setText(ui::FromUtf8(fill->secondValue));
  if (fpdm_) fpdm_->setText(ui::FromUtf8(fill->code));
  if (fphm_) fphm_->setText(ui::FromUtf8(fill->number));
  // A date that does not exist, such as 2024-02-30, gives an invalid QDate; the date field then
  // stays empty, as ClearFields left it.
  const QDate date = QDate::fromString(ui::FromUtf8(fill->date), QStringLiteral("yyyy-MM-dd"));
  if (kprq_ && date.isValid()) kprq_->SetDate(date);
  if (tips_) tips_->clear();
}

// Stops at the first mistake, in the order code, number, date, second value. An empty code passes
// the first test and is judged together with the number. The kind of invoice, taken from both,
// then decides whether the second value must be the last six characters of a check code or an
// amount.
QString ViewFpcyInput::InputMistake(const std::string& code, const std::string& number, const std::string& date,
                                    const std::string& second) const {
  if (!code.empty() && !IsValidInvoiceCode(code)) return QString::fromUtf8("发票代码输入不正确！");
  if (!IsValidCodeAndNumber(code, number)) return QString::fromUtf8("发票号码输入不正确！");
  // Comes before the range tests, so input the control cannot accept is reported as such, in the
  // control's own words if it has a hint.
  if (kprq_ && !kprq_->Acceptable())
    return kprq_->Hint().isEmpty() ? QString::fromUtf8("开票日期格式不正确！") : kprq_->Hint();
  if (IsFutureDate(date, TodayDate())) return QString::fromUtf8("开票日期不能晚于今天！");
  if (!IsValidIssueDate(date)) return QString::fromUtf8("开票日期输入不正确,只能查询最近5年内发票！");
  if (AsksForCheckCodeTail(InvoiceKindOf(code, number))) {
    return IsValidCheckCodeTail(second) ? QString() : QString::fromUtf8("校验码后六位输入不正确！");
  }
  if (IsValidAmount(second)) return {};
  QString label = jymLabel_ ? jymLabel_->text() : QString();
  // Drops the first colon so the label reads on into the message: a label "金额:" would give
  // "金额输入不正确".
  const int colon = label.indexOf(QLatin1Char(':'));
  if (colon >= 0) label.remove(colon, 1);
  return label + QString::fromUtf8("输入不正确");
}

void ViewFpcyInput::Verify() {
  if (!tips_) return;
  tips_->clear();
  if (kprq_) kprq_->CheckInput();
  const std::string code = fpdm_ ? ui::ToUtf8(fpdm_->text()) : "";
  const std::string number = fphm_ ? ui::ToUtf8(fphm_->text()) : "";
  const std::string date = ui::ToUtf8(DateText());
  const std::string second = jym_ ? ui::ToUtf8(jym_->text()) : "";
  const QString mistake = InputMistake(code, number, date, second);
  if (!mistake.isEmpty()) return tips_->setText(mistake);
  // A press during a running check is dropped, not queued. The field tests stand before this line,
  // so mistakes are still shown meanwhile.
  if (Jobs().Running() > 0) return;  // one check at a time
  const std::string body = AnsiToUtf8(CheckRequestJson(MakeCheckRequest(code, number, date, second)));
  // The first function holds copies of the address and the body and does not touch the window;
  // controls and boxes are left to the second one, which receives the reply.
  Jobs().Start<Reply>(
      CurrentSession().token,
      [url = addresses_.fpCheck, body](ui::JobContext& job) {
        ServiceClient client(job.StopFlag());
        return PostJsonReply(client, url, job.Token(), body, kCheckTimeoutMs);
      },
      [this](Reply reply) { Checked(reply); });
}

void ViewFpcyInput::Checked(const Reply& reply) {
  if (reply.status == ReplyStatus::kNoAnswer) return ShowError(this, "服务器出错请稍后再试！");
  if (auto status = reply.answer.Status()) {
    if (*status == 404) ShowError(this, "服务器错误请稍后再试！");
    if (*status == 400) ShowError(this, "输入的参数不正确！");
  }
  const rapidjson::Value* result = reply.answer.Result();
  const FailureLook look{QString::fromUtf8(ui::kTitlePlain), ui::MessageIcon::kError};
  // The detail window needs the new record's id, so an accepted reply counts only if its result is
  // a 64-bit integer; the id is passed on as text.
  if (reply.ok() && result && result->IsInt64()) {
    RunModal(new ViewFP({std::to_string(result->GetInt64())}, 0, addresses_, this), QString::fromUtf8("发票查验"),
             kDetailWidth, kDetailHeight);
  } else if (reply.status == ReplyStatus::kRefused) {
    ShowReplyFailure(this, reply, QString::fromUtf8("发票查验失败请重试！"), look);
  } else if (reply.status == ReplyStatus::kLoginExpired) {
    ShowReplyFailure(this, reply, QString::fromUtf8("登录已失效，请重新登录"), look);
  }
}

// Leaves the tips line to the callers. Focus moves last, so if it leaves the code or number field,
// CodeLeft reads fields that are already empty, and the next scan lands in the scan field.
void ViewFpcyInput::ClearFields() {
  if (fpdm_) fpdm_->clear();
  if (fphm_) fphm_->clear();
  if (kprq_) kprq_->clear();
  if (jym_) jym_->clear();
  if (ewm_) ewm_->setFocus();
}

}  // namespace quillet
