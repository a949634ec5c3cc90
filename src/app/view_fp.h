#pragma once
// ViewFP: one verification record in full, as the service answers /fp/info: header fields, the state of
// the verification, the goods or passage lines and the link to the result page. Every field and cell
// has a copy button; first, previous, next and last step through the records it was opened with.
#include <QString>
#include <memory>
#include <string>
#include <vector>

#include "service/service_addresses.h"
#include "ui/window.h"

class QLabel;
class QLineEdit;

namespace quillet {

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
  void Notify(const ui::Notification& notification) override;
  void OnMail(int code, std::unique_ptr<ui::Payload> payload) override;

 private:
  struct Answered {
    bool arrived = false;
    std::string body;  // UTF-8 as received
  };
  void Clear();
  void Fill(const Answered& reply);
  // lb_<key>'s text; false when the skin lacks the label.
  bool SetValue(const char* key, const QString& value);
  // The cell of `key` in line `row` of `column`: "lb_<key><row>" and its copy button "bt_copy_<key><row>".
  QLabel* AddCell(QWidget* column, const QString& key, int row, const QString& value);
  void Copy(const QString& buttonName);
  void Step(int index);
  void OpenLink(const QString& link);

  std::vector<std::string> ids_;
  ServiceAddresses addresses_;
  int index_ = 0;
  QLineEdit* number_ = nullptr;
  std::vector<QWidget*> cells_;  // rows added to the line table, removed by Clear
  int loading_ = 0;              // the index whose record was asked for last
};

}  // namespace quillet
