/*
 * Shows the account the program holds, then asks the service for a newer one. OnCreate fills the
 * labels from CurrentSession() and CurrentAccountQuota(), and QueryAccount applies the reply to
 * that same shared state before its callback fills them again. Because QueryAccount is static and
 * takes the window whose jobs it uses, it can run without a ViewUser.
 */
#include "app/view_user.h"

#include <QLabel>

#include "service/account.h"
#include "service/reply.h"
#include "service/session.h"
#include "ui/busy_overlay.h"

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
  Jobs().SetOverlay(new ui::BusyOverlay(this));
  OnClick("closebtn", [this] { Close(0); });
  // OpenButtonWindow drops the close code, so the login state is refreshed by either button.
  OnClick("bt_exit", [this] {
    Logout();
    Close(1);
  });
  ShowAccount();
  // Logged out, the request goes with the empty token and the window keeps the quotas it had.
  QueryAccount(this, addresses_, [this] {
    loaded_ = true;
    ShowAccount();
  });
}

void ViewUser::QueryAccount(ui::Window* window, const ServiceAddresses& addresses, std::function<void()> done) {
  // The address is copied into the job, which may outlive the caller's reference.
  window->Jobs().Start<Reply>(
      CurrentSession().token,
      [url = addresses.userinfo](ui::JobContext& job) {
        return GetReply(ServiceClient(job.StopFlag()), url, job.Token());
      },
      [done = std::move(done)](Reply reply) {
        ApplyAccountReply(CurrentSession(), CurrentAccountQuota(), reply);
        // Calling an empty std::function would throw.
        if (done) done();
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

}  // namespace quillet
