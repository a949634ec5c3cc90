#pragma once
// PrintView: the 打印预览 window. The user picks the printer, the orientation, the paper, the centring,
// the pages and the number of copies, and sees the sheet as it will come out (PrintPreview) page by page
// within the range. "打印" writes the choices into the caller's PrintSettings and closes; the close button
// leaves them empty. The choices hold for this print only; the window starts from the user's last
// choices, which Quillet keeps in its own settings (never in the printer's defaults). Without a usable
// printer the window says so and 打印 stays disabled.
#include <QImage>
#include <functional>
#include <map>

#include "print/print_settings.h"
#include "ui/window.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSpinBox;

namespace quillet {

class PrintPreview;

class PrintView : public ui::Window {
  Q_OBJECT

 public:
  static constexpr const char* kTitle = "打印预览";
  static constexpr const char* kLandscapeText = "横向";
  static constexpr const char* kNoPrinter =
      "没有可用的打印机。请先在系统设置中添加打印机（或连接打印机），然后再打印。";
  static constexpr int kPreviewDpi = 48;

  // Page `number` (1-based) of the document, drawn at kPreviewDpi; null when it cannot be drawn.
  using PreviewPage = std::function<QImage(int number)>;

  // `settings` is owned by the caller and must outlive the window. `pageCount` pages are previewed
  // through `page` (none when it is empty).
  PrintView(PrintSettings* settings, int pageCount = 0, PreviewPage page = {}, QWidget* owner = nullptr);

  PrintPreview* Preview() const { return preview_; }
  // The page on display in the preview (1-based; 0 without pages).
  int PreviewPageNumber() const { return previewPage_; }

 protected:
  void OnCreate() override;
  void Notify(const ui::Notification& notification) override;

 private:
  void FillPrinters();
  void FillPapers();
  void RangeChanged();
  void ShowPreviewPage(int number);
  void UpdatePreview();
  PrintSettings Chosen() const;
  void Accept();

  PrintSettings* settings_;
  int pageCount_;
  PreviewPage page_;
  std::map<int, QImage> pages_;  // drawn once each
  int previewPage_ = 0;

  QComboBox* printers_ = nullptr;
  QComboBox* orientation_ = nullptr;
  QComboBox* papers_ = nullptr;
  QCheckBox* centreVertically_ = nullptr;
  QCheckBox* centreHorizontally_ = nullptr;
  QSpinBox* from_ = nullptr;
  QSpinBox* to_ = nullptr;
  QSpinBox* copies_ = nullptr;
  QLabel* previewText_ = nullptr;
  QLabel* noPrinter_ = nullptr;
  QWidget* print_ = nullptr;
  PrintPreview* preview_ = nullptr;
};

}  // namespace quillet
