#pragma once
// ViewFP: one verification record in full, as the service answers /fp/info: header fields, the state of
// the verification, the goods or passage lines and the link to the result page. Every field and cell
// has a copy button; first, previous, next and last step through the records it was opened with.
//
// Openers hand it the record ids of their page and the index of the chosen one:
//   RunModal(new ViewFP(ids, index, Addresses(), this), QString::fromUtf8("当前发票"));
#include <QString>
#include <string>
#include <vector>

#include "service/reply.h"
#include "service/service_addresses.h"
#include "ui/window.h"

class QLineEdit;

namespace quillet {

namespace ui {
class FieldPanel;
}
struct InvoiceDetail;

class ViewFP : public ui::Window {
  Q_OBJECT

 public:
  // `ids`: record ids as decimal texts; `index`: the one shown first.
  ViewFP(std::vector<std::string> ids, int index, ServiceAddresses addresses, QWidget* owner = nullptr);

  int index() const { return index_; }
  // Clears the window and loads the record at the index (a job; the window fills when it answers).
  void LoadRecord();

 protected:
  void OnCreate() override;

 private:
  void Clear();
  void Fill(const Reply& reply);
  void Show(const InvoiceDetail& detail);
  void Step(int index);
  void OpenLink(const QString& link);

  std::vector<std::string> ids_;
  ServiceAddresses addresses_;
  int index_ = 0;
  ui::FieldPanel* fields_ = nullptr;
  QLineEdit* number_ = nullptr;
};

}  // namespace quillet
