#pragma once
// PrintView: the print settings window ("打印预览"). The user picks the printer, the orientation, the paper
// and the centring; "打印" writes them into the caller's PrintSettings and closes, the close button
// leaves them empty. Printers, the default printer and paper names come from Qt PrintSupport (CUPS); the
// printer's current defaults (the last choice kept for it) are preselected.
#include "print/print_settings.h"
#include "ui/window.h"

class QCheckBox;
class QComboBox;

namespace quillet {

class PrintView : public ui::Window {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "打印预览";
  static constexpr const char* kLandscapeText = "横向";

  // `settings` is owned by the caller and must outlive the window.
  PrintView(PrintSettings* settings, QWidget* owner = nullptr);

 protected:
  void OnCreate() override;
  void Notify(const ui::Notification& notification) override;

 private:
  void FillPapers();
  void Accept();

  PrintSettings* settings_;
  QComboBox* printers_ = nullptr;
  QComboBox* orientation_ = nullptr;
  QComboBox* papers_ = nullptr;
  QCheckBox* centreVertically_ = nullptr;
  QCheckBox* centreHorizontally_ = nullptr;
};

}  // namespace quillet
