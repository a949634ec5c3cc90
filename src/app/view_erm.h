#pragma once
// ViewERM: the payment window. Orders the package of its amount, shows the order's payment address as
// a QR code, and asks the service every two seconds whether the order has been paid; once it has, it
// says so and refreshes the account's quotas.
#include <QTimer>
#include <string>

#include "service/service_addresses.h"
#include "ui/window.h"

class QLabel;

namespace quillet {

struct Reply;

class ViewERM : public ui::Window {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "扫描二维码";
  static constexpr int kWidth = 260;
  static constexpr int kHeight = 200;
  static constexpr int kPollMs = 2000;

  ViewERM(ServiceAddresses addresses, int amount, QWidget* owner = nullptr);

  int amount() const { return amount_; }
  const std::string& paymentUrl() const { return url_; }
  bool Paid() const { return paid_; }
  // One look at the order's state; the window's timer calls it (tests call it in place of waiting).
  void PollOrder();
  bool PollTimerActive() const { return poll_.isActive(); }
  // True once the order request has been answered.
  bool Ordered() const { return ordered_; }

 protected:
  void OnCreate() override;

 private:
  void ShowOrder(const Reply& reply);
  void ShowQr();
  void ShowState(const QString& text, bool paid = false);
  void OrderPaid();

  ServiceAddresses addresses_;
  int amount_;
  std::string url_;
  std::string outTradeNo_;
  QTimer poll_;
  bool polling_ = false;  // a state request is on its way
  bool ordered_ = false;
  bool paid_ = false;
  QLabel* state_ = nullptr;
};

}  // namespace quillet
