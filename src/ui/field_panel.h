#pragma once
// Copyable fields for a detail window: every "bt_copy_<key>" button copies the text of "lb_<key>".
//
//   fields_ = new ui::FieldPanel(this);                 // the rule holds for the skin's own buttons too
//   fields_->SetValue("fpdm", code);                    // lb_fpdm's text
//   fields_->AddRow(FindControl("vb_extra"), "bz", "备注", remarks);        // label, value and copy button
//   fields_->AddCell(FindControl("vb_xmmc"), "wwmc", 0, "办公用品");        // lb_wwmc0 + bt_copy_wwmc0
//   fields_->ClearCells();                              // before the next record's table
//
// A copy puts the label's text on the clipboard as it is shown. The copy clicks are registered with
// Window::OnPrefix, so they never reach Notify. UI thread only.
#include <QObject>
#include <QPointer>
#include <QString>
#include <vector>

class QLabel;
class QWidget;

namespace quillet::ui {

class Window;

class FieldPanel : public QObject {
  Q_OBJECT

 public:
  explicit FieldPanel(Window* window);

  // Sets the text of "lb_<key>"; false when the skin lacks it.
  bool SetValue(const QString& key, const QString& value);
  // Appends to `container` a row: a caption label, "lb_<key>" with the value and "bt_copy_<key>".
  QLabel* AddRow(QWidget* container, const QString& key, const QString& caption, const QString& value);
  // Appends to a table column `column` the cell of `key` in line `row`: "lb_<key><row>" with the value
  // and "bt_copy_<key><row>" (tool tip "复制"; none when not `copyable`, as for a caption).
  QLabel* AddCell(QWidget* column, const QString& key, int row, const QString& value, bool copyable = true);
  // Removes every row and cell added so far.
  void ClearCells();

  // The text copied by a click on the copy button `button_name` (empty when its label is missing).
  QString CopiedText(const QString& button_name) const;
  static void CopyText(const QString& text);

 private:
  QWidget* NewCopyButton(const QString& name);

  Window* window_;
  std::vector<QPointer<QWidget>> added_;
};

}  // namespace quillet::ui
