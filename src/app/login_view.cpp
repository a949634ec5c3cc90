#include "app/login_view.h"

#include <QAbstractButton>
#include <QLabel>
#include <QLineEdit>

#include "app/request_job.h"
#include "common/codecs.h"
#include "common/mobile_number.h"
#include "service/answer.h"
#include "service/service_client.h"
#include "service/session.h"
#include "ui/busy_overlay.h"

namespace quillet {
namespace {

ui::WindowOptions LoginOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("login.ui");
  options.class_name = QStringLiteral("loginview");
  return options;
}

QString Text(const std::string& s) { return QString::fromUtf8(s.c_str()); }
std::string Std(const QString& s) { return s.toUtf8().toStdString(); }

}  // namespace

LoginView::LoginView(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(LoginOptions(), owner), addresses_(std::move(addresses)) {
  timer_.setInterval(kTimerPeriodMs);
  connect(&timer_, &QTimer::timeout, this, &LoginView::TickCountdown);
}

void LoginView::OnCreate() {
  number_ = FindControl<QLineEdit>("editusername");
  code_ = FindControl<QLineEdit>("editpassword");
  codeButton_ = FindControl<QAbstractButton>("bt_yzm");
  tips_ = FindControl<QLabel>("lb_Tips");
  overlay_ = new ui::BusyOverlay(this);
}

void LoginView::Notify(const ui::Notification& n) {
  if (n.type != ui::kNotifyClick) return;
  const QString name = n.SenderName();
  if (name == QLatin1String("closebtn")) {
    Close(0);
  } else if (name == QLatin1String("bt_yzm")) {
    RequestCode();
  } else if (name == QLatin1String("bt_login")) {
    SendLogin();
  }
}

void LoginView::ShowTip(const QString& text) {
  if (!tips_) return;
  tips_->setText(text);
  tips_->show();
}

void LoginView::HideTip() {
  if (tips_) tips_->hide();
}

void LoginView::PostForm(const std::string& url, const std::string& form, void (LoginView::*handler)(const Reply&)) {
  overlay_->Show();
  RunRequest<Reply>(
      this,
      [url, form] {
        Reply reply;
        reply.arrived = ServiceClient().PostForm(url, form, &reply.body, kSessionPostTimeoutMs) == Transfer::kOk;
        return reply;
      },
      [this, handler](Reply reply) {
        overlay_->Hide();
        (this->*handler)(reply);
      });
}

void LoginView::RequestCode() {
  if (overlay_->IsShown()) return;  // one request at a time
  const std::string number = number_ ? Std(number_->text()) : "";
  if (!IsMobileNumber(number)) return ShowTip(QStringLiteral("手机号码输入不正确！"));
  PostForm(addresses_.phcode, "ph=" + UrlEncode(number), &LoginView::CodeAnswered);
}

void LoginView::CodeAnswered(const Reply& reply) {
  if (!reply.arrived) return ShowTip(QStringLiteral("服务器连接错误！"));
  if (reply.body.empty()) return;
  Answer answer = Answer::FromUtf8(reply.body);
  if (!answer.Succeeded()) return ShowTip(Text(answer.Message().value_or("服务器返回不正确！")));
  countdown_.Start();
  timer_.start();
  HideTip();
}

void LoginView::TickCountdown() {
  const bool running = countdown_.Tick();
  if (codeButton_) {
    codeButton_->setText(Text(countdown_.ButtonText()));
    codeButton_->setEnabled(!running);
  }
  if (!running) timer_.stop();
}

void LoginView::SendLogin() {
  if (overlay_->IsShown()) return;
  const std::string number = number_ ? Std(number_->text()) : "";
  const std::string code = code_ ? Std(code_->text()) : "";
  if (!IsMobileNumber(number)) return ShowTip(QStringLiteral("手机号码输入不正确！"));
  if (code.size() < 4) return ShowTip(QStringLiteral("验证码输入不正确！"));
  // The code is the user's text: escaped, so that it stays one form value.
  PostForm(addresses_.phlogin, "ph=" + UrlEncode(number) + "&smscode=" + UrlEncode(code), &LoginView::LoginAnswered);
}

void LoginView::LoginAnswered(const Reply& reply) {
  if (!reply.arrived) return ShowTip(QStringLiteral("服务器连接错误！"));
  if (reply.body.empty()) return ShowTip(QStringLiteral("服务器请求错误!"));
  Answer answer = Answer::FromUtf8(reply.body);
  Session& session = CurrentSession();
  if (answer.Succeeded() && answer.Result()) {
    HideTip();
    if (IsLoginResult(*answer.Result())) {
      ApplyLoginResult(*answer.Result(), LoginSource::Login);
      Close(1);
      return;
    }
    session.loggedIn = false;
    return ShowTip(QStringLiteral("服务器返回不正确！"));
  }
  session.loggedIn = false;
  ShowTip(Text(answer.Message().value_or("服务器返回不正确！")));
}

void LoginView::OnMail(int code, std::unique_ptr<ui::Payload> payload) { FinishRequest(code, payload); }

}  // namespace quillet
