/*
 * Logs a user in with a mobile number and a code requested for it. Both requests go through Post,
 * which runs them as jobs and hands the Reply to a member function. CodeAnswered starts the
 * countdown that keeps the code button off; LoginAnswered updates the shared session and closes
 * the window with 1 on success. Neither request starts while a job is running.
 */
#include "app/login_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "common/codecs.h"
#include "common/mobile_number.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/utf8_text.h"

namespace quillet {
namespace {

ui::WindowOptions LoginOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("login.ui");
  options.class_name = QStringLiteral("loginview");
  return options;
}

// The service's message, or the fixed text when it gave none.
QString MessageOr(const Reply& reply, const char* fixed) {
  return ui::FromUtf8(reply.message.empty() ? fixed : reply.message);
}

}  // namespace

LoginView::LoginView(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(LoginOptions(), owner), addresses_(std::move(addresses)) {
  // Only prepared here; the timer starts when a code has been granted.
  timer_.setInterval(kTimerPeriodMs);
  connect(&timer_, &QTimer::timeout, this, &LoginView::TickCountdown);
}

void LoginView::OnCreate() {
  number_ = FindControl<QLineEdit>("editusername");
  code_ = FindControl<QLineEdit>("editpassword");
  codeButton_ = FindControl<QAbstractButton>("bt_yzm");
  tips_ = FindControl<QLabel>("lb_Tips");
  overlay_ = new ui::BusyOverlay(this);
  Jobs().SetOverlay(overlay_);
  OnClick("closebtn", [this] { Close(0); });
  OnClick("bt_yzm", [this] { RequestCode(); });
  OnClick("bt_login", [this] { SendLogin(); });
}

void LoginView::ShowTip(const QString& text) {
  if (!tips_) return;
  tips_->setText(text);
  tips_->show();
}

void LoginView::HideTip() {
  if (tips_) tips_->hide();
}

// The job captures its own copies of `url` and `form`, since the caller's strings may be gone when
// it runs. `handler` is the member function that takes the answer.
void LoginView::Post(const std::string& url, const std::string& form, void (LoginView::*handler)(const Reply&)) {
  Jobs().Start<Reply>(
      std::string(),
      [url, form](ui::JobContext& job) {
        return PostFormReply(ServiceClient(job.StopFlag()), url, form, kSessionPostTimeoutMs);
      },
      [this, handler](Reply reply) { (this->*handler)(reply); });
}

void LoginView::RequestCode() {
  // One request per click until the countdown ends: a second click of a double click finds the
  // button already off.
  if (Jobs().Running() > 0 || countdown_.running()) return;
  if (codeButton_ && !codeButton_->isEnabled()) return;
  const std::string number = number_ ? ui::ToUtf8(number_->text()) : "";
  if (!IsMobileNumber(number)) return ShowTip(QStringLiteral("手机号码输入不正确！"));
  // Off from the moment of the request: a refusal turns it on again, a granted code leaves it off
  // until the countdown ends.
  if (codeButton_) codeButton_->setEnabled(false);
  Post(addresses_.phcode, "ph=" + UrlEncode(number), &LoginView::CodeAnswered);
}

void LoginView::CodeAnswered(const Reply& reply) {
  // No code granted: the button may be pressed again.
  const auto refused = [this](const QString& tip) {
    if (codeButton_) codeButton_->setEnabled(true);
    if (!tip.isEmpty()) ShowTip(tip);
  };
  if (reply.status == ReplyStatus::kNoAnswer) return refused(QStringLiteral("服务器连接错误！"));
  if (reply.body.empty()) return refused({});  // an empty answer ends the request silently
  if (!reply.ok()) return refused(MessageOr(reply, "服务器返回不正确！"));
  countdown_.Start();
  timer_.start();
  HideTip();
}

// The tick that ends the countdown returns false, and that same call sets the final text, enables
// the button and stops the timer.
void LoginView::TickCountdown() {
  const bool running = countdown_.Tick();
  if (codeButton_) {
    codeButton_->setText(ui::FromUtf8(countdown_.ButtonText()));
    codeButton_->setEnabled(!running);
  }
  if (!running) timer_.stop();
}

void LoginView::SendLogin() {
  if (Jobs().Running() > 0) return;
  const std::string number = number_ ? ui::ToUtf8(number_->text()) : "";
  const std::string code = code_ ? ui::ToUtf8(code_->text()) : "";
  if (!IsMobileNumber(number)) return ShowTip(QStringLiteral("手机号码输入不正确！"));
  // Counts UTF-8 bytes, which for digits equals characters: "123" is refused here, "1234" is sent.
  if (code.size() < 4) return ShowTip(QStringLiteral("验证码输入不正确！"));
  // The code is the user's text: escaped, so that it stays one form value.
  Post(addresses_.phlogin, "ph=" + UrlEncode(number) + "&smscode=" + UrlEncode(code), &LoginView::LoginAnswered);
}

void LoginView::LoginAnswered(const Reply& reply) {
  // No answer and an empty one leave the session as it was; only an answer that refuses the login
  // or cannot be used clears `loggedIn`.
  if (reply.status == ReplyStatus::kNoAnswer) return ShowTip(QStringLiteral("服务器连接错误！"));
  if (reply.body.empty()) return ShowTip(QStringLiteral("服务器请求错误!"));
  Session& session = CurrentSession();
  // A failed reply and a good one without a result both end as null, and so share one way out.
  const rapidjson::Value* result = reply.ok() ? reply.answer.Result() : nullptr;
  if (!result) {
    session.loggedIn = false;
    return ShowTip(MessageOr(reply, "服务器返回不正确！"));
  }
  HideTip();
  // Checked before anything is applied, so a result of the wrong shape cannot leave the session
  // half filled.
  if (!IsLoginResult(*result)) {
    session.loggedIn = false;
    return ShowTip(QStringLiteral("服务器返回不正确！"));
  }
  // Applied before closing, so that the session is already filled in when the window ends with 1.
  ApplyLoginResult(*result, LoginSource::Login);
  Close(1);
}

}  // namespace quillet
