#pragma once
// LoginView: the login dialog. A mobile number, an SMS code asked from the service (then a 60 s wait
// before the next one), and the login; on success the session is filled and stored and the dialog
// closes with 1. Both requests run as jobs under the busy overlay; failures are shown in the dialog's
// tip line and leave it open.
#include <QTimer>
#include <string>

#include "app/sms_countdown.h"
#include "service/reply.h"
#include "service/service_addresses.h"
#include "ui/window.h"

class QAbstractButton;
class QLabel;
class QLineEdit;

namespace quillet {

namespace ui {
class BusyOverlay;
}

class LoginView : public ui::Window {
  Q_OBJECT

 public:
  static constexpr int kTimerPeriodMs = 1000;

  explicit LoginView(ServiceAddresses addresses, QWidget* owner = nullptr);

  // One second of the countdown; the window's timer calls it (tests call it in place of waiting).
  void TickCountdown();
  const SmsCountdown& countdown() const { return countdown_; }
  bool CountdownTimerActive() const { return timer_.isActive(); }
  ui::BusyOverlay* overlay() const { return overlay_; }

 protected:
  void OnCreate() override;

 private:
  void RequestCode();
  void SendLogin();
  void CodeAnswered(const Reply& reply);
  void LoginAnswered(const Reply& reply);
  void ShowTip(const QString& text);
  void HideTip();
  void Post(const std::string& url, const std::string& form, void (LoginView::*handler)(const Reply&));

  ServiceAddresses addresses_;
  SmsCountdown countdown_;
  QTimer timer_;
  QLineEdit* number_ = nullptr;
  QLineEdit* code_ = nullptr;
  QAbstractButton* codeButton_ = nullptr;
  QLabel* tips_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
};

}  // namespace quillet
