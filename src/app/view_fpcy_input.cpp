#include "app/view_fpcy_input.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>

#include "app/modal_window.h"
#include "app/request_job.h"
#include "app/view_fp.h"
#include "common/codecs.h"
#include "invoice/code_rules.h"
#include "invoice/scan_fill.h"
#include "service/answer.h"
#include "service/service_addresses.h"
#include "service/service_client.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/message_box.h"
#include "ui/notification.h"

namespace quillet {
namespace {

constexpr long kCheckTimeoutMs = 30000;
const QDate kNoDate(2000, 1, 1);  // the picker's minimum, shown as an empty field

ui::WindowOptions FpcyOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("fpcy.ui");
  options.class_name = QStringLiteral("fpcy");
  options.system_close = ui::SystemClose::kIgnore;  // only the window's own button closes it
  return options;
}

QString Q(const std::string& utf8) { return QString::fromUtf8(utf8.c_str()); }
std::string S(const QString& text) { return text.toUtf8().toStdString(); }

std::string CheckBody(const CheckRequest& r) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  w.StartObject();
  for (const auto& [key, value] : {std::pair<const char*, const std::string&>{"fpdm", r.fpdm},
                                   {"fphm", r.fphm},
                                   {"kprq", r.kprq},
                                   {"jym", r.jym},
                                   {"kpje", r.kpje}}) {
    w.Key(key);
    w.String(value.c_str(), rapidjson::SizeType(value.size()));
  }
  w.EndObject();
  return buffer.GetString();
}

bool IsDigits(const std::string& s, size_t n) {
  if (s.size() != n) return false;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

}  // namespace

ViewFpcyInput::ViewFpcyInput(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(FpcyOptions(), owner), addresses_(std::move(addresses)) {}

void ViewFpcyInput::OnCreate() {
  ewm_ = FindControl<QLineEdit>("e_ewm");
  fpdm_ = FindControl<QLineEdit>("e_fpdm");
  fphm_ = FindControl<QLineEdit>("e_fphm");
  kprq_ = FindControl<QDateEdit>("dt_kprq");
  jym_ = FindControl<QLineEdit>("e_jym");
  jymLabel_ = FindControl<QLabel>("lb_jym");
  tips_ = FindControl<QLabel>("lb_Tips");
  overlay_ = new ui::BusyOverlay(this);
  if (kprq_) {
    kprq_->setMinimumDate(kNoDate);
    kprq_->setSpecialValueText(QStringLiteral(" "));
    kprq_->setDate(kNoDate);
  }
  if (jym_) jym_->clear();
  if (ewm_) ewm_->setFocus();
}

void ViewFpcyInput::Notify(const ui::Notification& n) {
  const QString name = n.SenderName();
  if (n.type == QLatin1String(ui::kNotifyClick)) {
    if (name == QLatin1String("closebtn")) {
      Close();
    } else if (name == QLatin1String("bt_sm")) {
      if (ewm_) ewm_->setFocus();
    } else if (name == QLatin1String("bt_cy")) {
      Verify();
    }
  } else if (n.type == QLatin1String(ui::kNotifyKillFocus)) {
    if (name == QLatin1String("e_fpdm") || name == QLatin1String("e_fphm")) CodeLeft();
  } else if (n.type == QLatin1String(ui::kNotifyTextChanged)) {
    if (name == QLatin1String("e_ewm") && ewm_) ScanChanged(ewm_->text());
  }
}

void ViewFpcyInput::OnMail(int code, std::unique_ptr<ui::Payload> payload) { FinishRequest(code, payload); }

QString ViewFpcyInput::DateText() const {
  if (!kprq_ || kprq_->date() == kNoDate) return {};
  return kprq_->date().toString(QStringLiteral("yyyy-MM-dd"));
}

void ViewFpcyInput::SetLabel(const std::string& utf8) {
  if (jymLabel_ && !utf8.empty()) jymLabel_->setText(Q(utf8));
}

// Leaving the code (or the number, which decides for fully digital invoices) names the second value.
void ViewFpcyInput::CodeLeft() {
  if (!fpdm_ || !tips_) return;
  const std::string code = S(fpdm_->text());
  const std::string number = fphm_ ? S(fphm_->text()) : "";
  if (code.empty()) {
    tips_->clear();
    if (IsDigits(number, 20)) SetLabel(SecondValueLabel(kKindFullyDigital));
    return;
  }
  if (!IsValidInvoiceCode(code)) {
    tips_->setText(QString::fromUtf8("发票代码输入不正确！"));
    return;
  }
  tips_->clear();
  SetLabel(SecondValueLabel(InvoiceKindOf(code)));
}

void ViewFpcyInput::ScanChanged(const QString& text) {
  const std::string utf8 = S(text);
  // A text without a trailing comma is complete at its check sum; the comma a scanner may still type
  // after it is no start of a new text.
  if (utf8 == "," || utf8 == "\xEF\xBC\x8C") {
    ewm_->clear();
    return;
  }
  if (!IsCompleteScan(utf8)) return;
  ewm_->clear();
  // Empty fields keep their places, so the fully digital form (no code, no check code) reads right.
  auto fill = ScanFillFor(utf8);
  if (!fill) return;
  SetLabel(fill->label);
  if (jym_ && !fill->secondValue.empty()) jym_->setText(Q(fill->secondValue));
  if (fpdm_) fpdm_->setText(Q(fill->code));
  if (fphm_) fphm_->setText(Q(fill->number));
  if (kprq_) {
    QDate date = QDate::fromString(Q(fill->date), QStringLiteral("yyyy-MM-dd"));
    if (date.isValid()) kprq_->setDate(date);
  }
  if (tips_) tips_->clear();
}

void ViewFpcyInput::Verify() {
  if (!tips_) return;
  tips_->clear();
  const std::string code = fpdm_ ? S(fpdm_->text()) : "";
  const std::string number = fphm_ ? S(fphm_->text()) : "";
  const std::string date = S(DateText());
  const std::string second = jym_ ? S(jym_->text()) : "";
  if (!code.empty() && !IsValidInvoiceCode(code)) {
    tips_->setText(QString::fromUtf8("发票代码输入不正确！"));
    return;
  }
  if (!IsValidCodeAndNumber(code, number)) {
    tips_->setText(QString::fromUtf8("发票号码输入不正确！"));
    return;
  }
  if (!IsValidIssueDate(date)) {
    tips_->setText(QString::fromUtf8("开票日期输入不正确,只能查询最近5年内发票！"));
    return;
  }
  const std::string kind = InvoiceKindOf(code, number);
  if (AsksForCheckCodeTail(kind)) {
    if (!IsValidCheckCodeTail(second)) {
      tips_->setText(QString::fromUtf8("校验码后六位输入不正确！"));
      return;
    }
  } else if (!IsValidAmount(second)) {
    QString label = jymLabel_ ? jymLabel_->text() : QString();
    const int colon = label.indexOf(QLatin1Char(':'));
    if (colon >= 0) label.remove(colon, 1);
    tips_->setText(label + QString::fromUtf8("输入不正确"));
    return;
  }
  if (overlay_->IsShown()) return;  // one check at a time
  const std::string body = CheckBody(MakeCheckRequest(code, number, date, second));
  overlay_->Show();
  RunRequest<Answered>(
      this,
      [url = addresses_.fpCheck, token = CurrentSession().token, body] {
        Answered answered;
        answered.arrived =
            ServiceClient().PostJson(url, token, AnsiToUtf8(body), &answered.body, kCheckTimeoutMs) == Transfer::kOk;
        return answered;
      },
      [this](Answered answered) {
        overlay_->Hide();
        Checked(answered);
      });
}

void ViewFpcyInput::Checked(const Answered& reply) {
  if (!reply.arrived) {
    ui::ShowMessage(this, QString::fromUtf8("服务器出错请稍后再试！"), QString::fromUtf8(ui::kTitlePlain),
                    ui::MessageIcon::kError);
    return;
  }
  const Answer answer = Answer::FromUtf8(reply.body);
  if (auto status = answer.Status()) {
    if (*status == 404)
      ui::ShowMessage(this, QString::fromUtf8("服务器错误请稍后再试！"), QString::fromUtf8(ui::kTitlePlain),
                      ui::MessageIcon::kError);
    else if (*status == 400)
      ui::ShowMessage(this, QString::fromUtf8("输入的参数不正确！"), QString::fromUtf8(ui::kTitlePlain),
                      ui::MessageIcon::kError);
  }
  const rapidjson::Value* result = answer.Result();
  if (answer.Succeeded() && result && result->IsInt64()) {
    RunModal(new ViewFP({std::to_string(result->GetInt64())}, 0, addresses_, this), QString::fromUtf8("发票查验"), 800,
             572);
  } else if (answer.HasSuccess() && !answer.Succeeded()) {
    auto message = answer.Message();
    QString text = message && !message->empty() ? Q(*message) : QString::fromUtf8("发票查验失败请重试！");
    ui::ShowMessage(this, text, QString::fromUtf8(ui::kTitlePlain), ui::MessageIcon::kError);
  }
  ClearFields();
}

void ViewFpcyInput::ClearFields() {
  if (fpdm_) fpdm_->clear();
  if (fphm_) fphm_->clear();
  if (kprq_) kprq_->setDate(kNoDate);
  if (jym_) jym_->clear();
  if (ewm_) ewm_->setFocus();
}

}  // namespace quillet
