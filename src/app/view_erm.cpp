#include "app/view_erm.h"

#include <QLabel>
#include <QStyle>
#include <optional>

#include "app/payment_qr.h"
#include "app/request_job.h"
#include "service/account.h"
#include "service/recharge.h"
#include "service/session.h"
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
}  // namespace

ViewERM::ViewERM(ServiceAddresses addresses, int amount, QWidget* owner)
    : ui::Window(ErmOptions(), owner), addresses_(std::move(addresses)), amount_(amount) {
  poll_.setInterval(kPollMs);
  connect(&poll_, &QTimer::timeout, this, &ViewERM::PollOrder);
}

void ViewERM::OnCreate() {
  state_ = FindControl<QLabel>("lb_paystate");
  ShowState(QStringLiteral("正在创建订单…"));
  const ServiceAddresses addresses = addresses_;
  const std::string token = CurrentSession().token;
  const int amount = amount_;
  RunRequest<std::optional<PaymentOrder>>(
      this, [addresses, token, amount] { return CreatePaymentOrder(addresses, token, amount, ServiceClient()); },
      [this](std::optional<PaymentOrder> order) {
        ordered_ = true;
        if (!order) return ShowState(QStringLiteral("订单创建失败"));
        ShowOrder(order->url, order->outTradeNo);
      });
}

void ViewERM::ShowState(const QString& text, bool paid) {
  if (!state_) return;
  state_->setText(text);
  state_->setProperty("paid", paid);
  state_->style()->unpolish(state_);
  state_->style()->polish(state_);
}

void ViewERM::ShowOrder(const std::string& url, const std::string& outTradeNo) {
  url_ = url;
  outTradeNo_ = outTradeNo;
  // Only an address a phone can open becomes a QR code.
  if (!IsPaymentUrl(url)) return ShowState(QStringLiteral("支付地址无效"));
  std::optional<PaymentQr> qr = EncodePaymentQr(url);
  if (!qr) {
    // The order cannot be shown: say why and close this window only.
    ui::ShowError(this, QString::fromUtf8(url.c_str()));
    Close(0);
    return;
  }
  auto* view = new ui::QrView(qr->modules, std::move(qr->image));
  view->setToolTip(QString::fromUtf8(url.c_str()));
  ui::ContainerAdd(FindControl("erm"), view);
  ShowState(QStringLiteral("请扫码支付 %1 元").arg(amount_));
  if (!outTradeNo_.empty()) poll_.start();
}

void ViewERM::PollOrder() {
  if (polling_ || paid_ || outTradeNo_.empty()) return;
  polling_ = true;
  const ServiceAddresses addresses = addresses_;
  const std::string token = CurrentSession().token, number = outTradeNo_;
  RunRequest<std::optional<bool>>(
      this, [addresses, token, number] { return QueryOrderPaid(addresses, token, number, ServiceClient()); },
      [this](std::optional<bool> paid) {
        polling_ = false;
        if (paid.value_or(false)) OrderPaid();
      });
}

void ViewERM::OrderPaid() {
  paid_ = true;
  poll_.stop();
  ShowState(QStringLiteral("支付成功，次数已到账"), true);
  const std::string url = addresses_.userinfo, token = CurrentSession().token;
  RunRequest<std::string>(
      this,
      [url, token] {
        std::string body;
        if (ServiceClient().GetWithToken(url, token, &body) != Transfer::kOk) body.clear();
        return body;
      },
      [](std::string body) { ApplyAccountAnswer(CurrentSession(), CurrentAccountQuota(), body); });
}

void ViewERM::Notify(const ui::Notification& n) {
  if (n.type == ui::kNotifyClick && n.SenderName() == QLatin1String("closebtn")) Close(paid_ ? 1 : 0);
}

void ViewERM::OnMail(int code, std::unique_ptr<ui::Payload> payload) { FinishRequest(code, payload); }

}  // namespace quillet
