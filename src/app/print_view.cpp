#include "app/print_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPrinterInfo>

#include "print/cups_printer.h"

namespace quillet {
namespace {

ui::WindowOptions PrintViewOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("print.ui");
  options.class_name = QStringLiteral("printview");
  // Only the window's own buttons close it.
  options.system_close = ui::SystemClose::kIgnore;
  return options;
}

}  // namespace

PrintView::PrintView(PrintSettings* settings, QWidget* owner)
    : ui::Window(PrintViewOptions(), owner), settings_(settings) {}

void PrintView::OnCreate() {
  printers_ = FindControl<QComboBox>("comboxprint");
  orientation_ = FindControl<QComboBox>("pagexy");
  papers_ = FindControl<QComboBox>("pagetype");
  centreVertically_ = FindControl<QCheckBox>("angleOption");
  centreHorizontally_ = FindControl<QCheckBox>("vangleOption");
  if (!printers_) return;
  const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
  const QSignalBlocker quiet(printers_);
  for (const QString& name : QPrinterInfo::availablePrinterNames()) {
    printers_->addItem(name);
    if (name == defaultPrinter) printers_->setCurrentIndex(printers_->count() - 1);
  }
  // No default printer: nothing is preselected, and printing without a choice prints nothing.
  if (printers_->findText(defaultPrinter) < 0) printers_->setCurrentIndex(-1);
  FillPapers();
}

// The papers of the chosen printer, its current default paper and orientation selected.
void PrintView::FillPapers() {
  if (!papers_ || !printers_) return;
  const QSignalBlocker quiet(papers_);
  papers_->clear();
  const QPrinterInfo printer = QPrinterInfo::printerInfo(printers_->currentText());
  if (printer.isNull()) return;
  for (const QPageSize& paper : printer.supportedPageSizes()) papers_->addItem(paper.name());
  const int preferred = papers_->findText(printer.defaultPageSize().name());
  if (preferred >= 0) papers_->setCurrentIndex(preferred);
  if (orientation_) {
    const bool landscape =
        PrinterDefault(printer.printerName().toStdString(), "orientation-requested").value_or("") == "4";
    const int index = orientation_->findText(landscape ? QString::fromUtf8(kLandscapeText) : QStringLiteral("纵向"));
    if (index >= 0) orientation_->setCurrentIndex(index);
  }
}

void PrintView::Accept() {
  settings_->printerName = printers_ ? printers_->currentText().toStdString() : std::string();
  settings_->paperName = papers_ ? papers_->currentText().toStdString() : std::string();
  const bool landscape = orientation_ && orientation_->currentText() == QString::fromUtf8(kLandscapeText);
  settings_->orientation = landscape ? kLandscape : kPortrait;
  settings_->borderSize = 0;
  settings_->centreVertically = centreVertically_ && centreVertically_->isChecked();
  settings_->centreHorizontally = centreHorizontally_ && centreHorizontally_->isChecked();
}

void PrintView::Notify(const ui::Notification& n) {
  if (n.Is(ui::kNotifyItemSelect, "comboxprint")) {
    FillPapers();
  } else if (n.Is(ui::kNotifyClick, "closebtn")) {
    Close(0);
  } else if (n.Is(ui::kNotifyClick, "bt_print")) {
    Accept();
    Close(1);
  }
}

}  // namespace quillet
