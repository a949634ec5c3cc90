#pragma once
// ViewFpcyInput: verification of one invoice by its printed data. The four values are typed in, or
// filled at once from the invoice's QR text as a scanner types it (or as it is pasted); the check runs
// off the UI thread under the busy overlay and the detail window opens on the record the service made.
#include <QString>
#include <memory>
#include <string>

#include "service/service_addresses.h"
#include "ui/window.h"

class QDateEdit;
class QLabel;
class QLineEdit;

namespace quillet {

namespace ui {
class BusyOverlay;
}

class ViewFpcyInput : public ui::Window {
  Q_OBJECT

 public:
  explicit ViewFpcyInput(ServiceAddresses addresses, QWidget* owner = nullptr);

  // The text of the date picker: "YYYY-MM-DD", or empty while no date is chosen.
  QString DateText() const;

 protected:
  void OnCreate() override;
  void Notify(const ui::Notification& notification) override;
  void OnMail(int code, std::unique_ptr<ui::Payload> payload) override;

 private:
  struct Answered {
    bool arrived = false;  // a complete HTTP answer came back
    std::string body;      // UTF-8 as received
  };

  void CodeLeft();
  void ScanChanged(const QString& text);
  void Verify();
  void Checked(const Answered& reply);
  void SetLabel(const std::string& utf8);
  void ClearFields();

  ServiceAddresses addresses_;
  QLineEdit* ewm_ = nullptr;
  QLineEdit* fpdm_ = nullptr;
  QLineEdit* fphm_ = nullptr;
  QDateEdit* kprq_ = nullptr;
  QLineEdit* jym_ = nullptr;
  QLabel* jymLabel_ = nullptr;
  QLabel* tips_ = nullptr;
  ui::BusyOverlay* overlay_ = nullptr;
};

}  // namespace quillet
