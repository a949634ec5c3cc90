#include "app/view_erm.h"

#include <QLabel>
#include <QStyle>
#include <optional>

#include "app/payment_qr.h"
#include "app/reply_failure.h"
#include "app/view_user.h"
#include "service/recharge.h"
#include "service/reply.h"
#include "service/session.h"
#include "ui/busy_overlay.h"
#include "ui/controls.h"
#include "ui/message_box.h"
#include "ui/qr_view.h"

namespace quillet {
namespace {
ui::WindowOptions ErmOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("erm.ui");
  options.class_name = QStringLiteral("ViewERM");
  return options;
}

// A GET with the session's token as a job of the window; `busy` shows the overlay while it runs.
template <typename Done>
void Fetch(ui::Window* window, const std::string& url, bool busy, Done done) {
  auto work = [url](ui::JobContext& job) { return GetReply(ServiceClient(job.StopFlag()), url, job.Token()); };
  if (busy) {
    window->Jobs().Start<Reply>(CurrentSession().token, work, std::move(done));
  } else {
    window->Jobs().StartQuiet<Reply>(CurrentSession().token, work, std::move(done));
  }
}
}  // namespace

ViewERM::ViewERM(ServiceAddresses addresses, int amount, QWidget* owner)
    : ui::Window(ErmOptions(), owner), addresses_(std::move(addresses)), amount_(amount) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &ViewERM::PollOrder);
}

void ViewERM::OnCreate() {
  state_ = FindControl<QLabel>("lb_paystate");
  Jobs().SetOverlay(new ui::BusyOverlay(this));
  OnClick("closebtn", [this] { Close(paid_ ? 1 : 0); });
  ShowState(QStringLiteral("正在创建订单…"));
  Fetch(this, PaymentOrderUrl(addresses_, amount_), true, [this](Reply reply) { ShowOrder(reply); });
}

void ViewERM::ShowOrder(const Reply& reply) {
  ordered_ = true;
  std::optional<PaymentOrder> order = ReadPaymentOrder(reply);
  if (!order) {
    // The frame stays empty; the line under it says why (an answer without an address has no reason to give).
    const QString fixed = QStringLiteral("订单创建失败");
    return ShowState(reply.ok() ? fixed : ReplyFailureText(reply.status, reply.message, fixed));
  }
  url_ = order->url;
  outTradeNo_ = order->outTradeNo;
  ShowQr();
}

void ViewERM::ShowState(const QString& text, bool paid) {
  if (!state_) return;
  state_->setText(text);
  state_->setProperty("paid", paid);
  state_->style()->unpolish(state_);
  state_->style()->polish(state_);
}

void ViewERM::ShowQr() {
  // Only an address a phone can open becomes a QR code.
  if (!IsPaymentUrl(url_)) return ShowState(QStringLiteral("支付地址无效"));
  std::optional<PaymentQr> qr = EncodePaymentQr(url_);
  if (!qr) {
    // The order cannot be shown: say why and close this window only.
    ui::ShowError(this, QString::fromUtf8(url_.c_str()));
    Close(0);
    return;
  }
  auto* view = new ui::QrView(qr->modules, std::move(qr->image));
  view->setToolTip(QString::fromUtf8(url_.c_str()));
  ui::ContainerAdd(FindControl("erm"), view);
  ShowState(QStringLiteral("请扫码支付 %1 元").arg(amount_));
  if (!outTradeNo_.empty()) poll_.start();
}

void ViewERM::PollOrder() {
  if (polling_ || paid_ || outTradeNo_.empty()) return;
  polling_ = true;
  // Quiet: the overlay would hide the code every two seconds.
  Fetch(this, OrderStateUrl(addresses_, outTradeNo_), false, [this](Reply reply) {
    polling_ = false;
    if (ReadOrderPaid(reply).value_or(false)) OrderPaid();
  });
}

void ViewERM::OrderPaid() {
  paid_ = true;
  poll_.stop();
  ShowState(QStringLiteral("支付成功，次数已到账"), true);
  ViewUser::QueryAccount(this, addresses_, nullptr);
}

}  // namespace quillet
