#pragma once
// ViewFpcyInput: verification of one invoice by its printed data. The four values are typed in, or
// filled at once from the invoice's QR text as a scanner types it (or as it is pasted); the check runs
// as a job under the busy overlay and the detail window opens on the record the service made. The
// fields stay as they were after any answer, so one wrong value is mended in place; they are emptied
// by the 清空 button or by a new scanned invoice.
#include <QString>
#include <string>

#include "service/reply.h"
#include "service/service_addresses.h"
#include "ui/window.h"

class QLabel;
class QLineEdit;

namespace quillet {

namespace ui {
class DateField;
}

class ViewFpcyInput : public ui::Window {
  Q_OBJECT

 public:
  explicit ViewFpcyInput(ServiceAddresses addresses, QWidget* owner = nullptr);

  // The issue date as "YYYY-MM-DD", or empty while none is typed or chosen.
  QString DateText() const;
  // Empties the four fields for a new invoice (the 清空 button).
  void ClearFields();

 protected:
  void OnCreate() override;

 private:
  void CodeLeft();
  void ScanChanged(const QString& text);
  // The reason the typed values cannot be sent (the tips line's text), or empty.
  QString InputMistake(const std::string& code, const std::string& number, const std::string& date,
                       const std::string& second) const;
  void Verify();
  void Checked(const Reply& reply);
  void SetLabel(const std::string& utf8);

  ServiceAddresses addresses_;
  QLineEdit* ewm_ = nullptr;
  QLineEdit* fpdm_ = nullptr;
  QLineEdit* fphm_ = nullptr;
  ui::DateField* kprq_ = nullptr;
  QLineEdit* jym_ = nullptr;
  QLabel* jymLabel_ = nullptr;
  QLabel* tips_ = nullptr;
};

}  // namespace quillet
