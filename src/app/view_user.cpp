#include "app/view_user.h"

#include <QLabel>

#include "app/request_job.h"
#include "service/account.h"
#include "service/service_client.h"
#include "service/session.h"

namespace quillet {
namespace {
ui::WindowOptions UserOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("user.ui");
  options.class_name = QStringLiteral("viewuser");
  return options;
}
}  // namespace

ViewUser::ViewUser(ServiceAddresses addresses, QWidget* owner)
    : ui::Window(UserOptions(), owner), addresses_(std::move(addresses)) {}

void ViewUser::OnCreate() {
  ShowAccount();
  const std::string url = addresses_.userinfo, token = CurrentSession().token;
  RunRequest<std::string>(
      this,
      [url, token] {
        std::string body;
        if (ServiceClient().GetWithToken(url, token, &body) != Transfer::kOk) body.clear();
        return body;
      },
      [this](std::string body) {
        ApplyAccountAnswer(CurrentSession(), CurrentAccountQuota(), body);
        loaded_ = true;
        ShowAccount();
      });
}

void ViewUser::ShowAccount() {
  const AccountQuota& quota = CurrentAccountQuota();
  auto show = [this](const char* name, const QString& text) {
    if (auto* label = FindControl<QLabel>(name)) label->setText(text);
  };
  show("lb_qtsl", QString::number(quota.fpsl));
  show("lb_cysl", QString::number(quota.fpcysl));
  show("lb_tqyl", QString::number(quota.fptqye));
  show("lb_cyyl", QString::number(quota.fpcyye));
  show("lb_username", QString::fromUtf8(CurrentSession().userName.c_str()));
}

void ViewUser::Notify(const ui::Notification& n) {
  if (n.type != ui::kNotifyClick) return;
  if (n.SenderName() == QLatin1String("closebtn")) {
    Close(0);
  } else if (n.SenderName() == QLatin1String("bt_exit")) {
    Logout();
    Close(1);
  }
}

void ViewUser::OnMail(int code, std::unique_ptr<ui::Payload> payload) { FinishRequest(code, payload); }

}  // namespace quillet
