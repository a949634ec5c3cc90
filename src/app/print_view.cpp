/*
 * Lets the user choose printer, paper, orientation, centring, range and copies, with a live
 * preview of the sheet. OnCreate() binds the controls, restores the kept choices and fills the
 * printers, which in turn fills the papers. Changes to the controls end in UpdatePreview(), which
 * reads them afresh through Chosen(), so no second copy of the choices has to be kept in step. The
 * caller's settings are written by Accept() alone, when the print button is clicked.
 */
#include "app/print_view.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPrinterInfo>
#include <QSettings>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

#include "app/print_preview.h"
#include "common/app_paths.h"
#include "print/document_printer.h"

namespace quillet {
namespace {

constexpr int kMaxCopies = 99;

ui::WindowOptions PrintViewOptions() {
  ui::WindowOptions options;
  options.skin_file = QStringLiteral("print.ui");
  options.class_name = QStringLiteral("printview");
  // Only the window's own buttons close it.
  options.system_close = ui::SystemClose::kIgnore;
  return options;
}

// The user's last choices, kept beside the viewer's other settings; copies and pages are per print.
QSettings ViewerSettings() {
  return QSettings(QString::fromUtf8((ConfigDir() + "/viewer.ini").c_str()), QSettings::IniFormat);
}
const QString kPrinterKey = QStringLiteral("print/printer");
const QString kPaperKey = QStringLiteral("print/paper");
const QString kLandscapeKey = QStringLiteral("print/landscape");
const QString kCentreHKey = QStringLiteral("print/centre_horizontally");
const QString kCentreVKey = QStringLiteral("print/centre_vertically");

// A text the box does not list leaves the present choice alone, as with a kept value that is no
// longer offered.
void Select(QComboBox* box, const QString& text) {
  const int index = box->findText(text);
  if (index >= 0) box->setCurrentIndex(index);
}

}  // namespace

// `settings` is kept as a pointer and written on printing, so it must outlive the window. A
// negative page count is taken as 0.
PrintView::PrintView(PrintSettings* settings, int pageCount, PreviewPage page, QWidget* owner)
    : ui::Window(PrintViewOptions(), owner),
      settings_(settings),
      pageCount_(std::max(0, pageCount)),
      page_(std::move(page)) {}

// Controls are checked for null before use, here and in the other methods, so a skin without one
// of them loses only that choice.
void PrintView::OnCreate() {
  printers_ = FindControl<QComboBox>("comboxprint");
  orientation_ = FindControl<QComboBox>("pagexy");
  papers_ = FindControl<QComboBox>("pagetype");
  centreVertically_ = FindControl<QCheckBox>("angleOption");
  centreHorizontally_ = FindControl<QCheckBox>("vangleOption");
  from_ = FindControl<QSpinBox>("page_from");
  to_ = FindControl<QSpinBox>("page_to");
  copies_ = FindControl<QSpinBox>("copies");
  previewText_ = FindControl<QLabel>("lb_preview_page");
  noPrinter_ = FindControl<QLabel>("lb_noprinter");
  print_ = FindControl("bt_print");
  if (QWidget* area = FindControl("preview_area")) {
    preview_ = new PrintPreview(area);
    auto* layout = area->layout() ? area->layout() : new QVBoxLayout(area);
    layout->addWidget(preview_);
  }

  // The kept choices are set before the signals are connected, so restoring them does not redraw
  // the preview each time.
  const QSettings kept = ViewerSettings();
  if (orientation_)
    Select(orientation_,
           kept.value(kLandscapeKey).toBool() ? QString::fromUtf8(kLandscapeText) : QStringLiteral("纵向"));
  if (centreHorizontally_) centreHorizontally_->setChecked(kept.value(kCentreHKey).toBool());
  if (centreVertically_) centreVertically_->setChecked(kept.value(kCentreVKey).toBool());
  // At least 1, to give the boxes a valid range even for a document without pages; previewPage_
  // stays 0 in that case.
  const int last = std::max(1, pageCount_);
  for (QSpinBox* box : {from_, to_}) {
    if (!box) continue;
    // Done before connecting: a new spin box stands at 0, and its move to 1 should not run
    // RangeChanged() while the other box has no range yet.
    box->setRange(1, last);
    connect(box, qOverload<int>(&QSpinBox::valueChanged), this, [this] { RangeChanged(); });
  }
  if (to_) to_->setValue(last);
  if (copies_) {
    copies_->setRange(1, kMaxCopies);
    copies_->setValue(1);
    connect(copies_, qOverload<int>(&QSpinBox::valueChanged), this, [this] { UpdatePreview(); });
  }
  for (QComboBox* box : {orientation_, papers_})
    if (box) connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { UpdatePreview(); });
  for (QCheckBox* box : {centreHorizontally_, centreVertically_})
    if (box) connect(box, &QCheckBox::toggled, this, [this] { UpdatePreview(); });
  FillPrinters();
  ShowPreviewPage(pageCount_ > 0 ? 1 : 0);
}

// The printers, the one last used (else the default) selected. Without any, the window says what to do.
void PrintView::FillPrinters() {
  if (!printers_) return;
  const QStringList names = QPrinterInfo::availablePrinterNames();
  {
    // Signals are held back while the list is rebuilt; FillPapers() below then runs once, for the
    // final choice.
    const QSignalBlocker quiet(printers_);
    printers_->clear();
    printers_->addItems(names);
    // Qt selects the first item added to an empty box; this clears it, so the choice is made by
    // the tests below alone.
    printers_->setCurrentIndex(-1);
    const QString kept = ViewerSettings().value(kPrinterKey).toString();
    const QString defaultPrinter = QPrinterInfo::defaultPrinterName();
    if (!kept.isEmpty() && names.contains(kept))
      Select(printers_, kept);
    else if (names.contains(defaultPrinter))
      Select(printers_, defaultPrinter);
    else if (!names.isEmpty())
      printers_->setCurrentIndex(0);
  }
  const bool none = names.isEmpty();
  if (noPrinter_) {
    noPrinter_->setText(none ? QString::fromUtf8(kNoPrinter) : QString());
    noPrinter_->setVisible(none);
  }
  if (print_) print_->setEnabled(!none);
  printers_->setEnabled(!none);
  FillPapers();
}

// The papers of the chosen printer: the one last used if it has it, else its default. A printer that
// lists none (a raw queue) is offered the common papers.
void PrintView::FillPapers() {
  // Called whenever the printer changes, since the papers on offer belong to the printer.
  if (!papers_ || !printers_) return;
  {
    const QSignalBlocker quiet(papers_);
    papers_->clear();
    const QPrinterInfo printer = QPrinterInfo::printerInfo(printers_->currentText());
    if (!printer.isNull()) {
      QList<QPageSize> offered = printer.supportedPageSizes();
      if (offered.isEmpty())
        offered = {QPageSize(QPageSize::A4), QPageSize(QPageSize::A5), QPageSize(QPageSize::B5),
                   QPageSize(QPageSize::Letter), QPageSize(QPageSize::Legal)};
      for (const QPageSize& paper : offered) papers_->addItem(paper.name());
      const QString kept = ViewerSettings().value(kPaperKey).toString();
      // When neither the kept paper nor the default is listed, the first one stays selected, as Qt
      // chose it on adding.
      if (papers_->findText(kept) >= 0)
        Select(papers_, kept);
      else if (papers_->findText(printer.defaultPageSize().name()) >= 0)
        Select(papers_, printer.defaultPageSize().name());
    }
  }
  // The blocked signals did not reach the preview, so it is brought up to date here.
  UpdatePreview();
}

// sender() tells which end the user moved. With the range 2–3, raising the first page to 5 sets
// the last to 5; that runs this method again, which finds 5–5 in order and changes nothing more.
void PrintView::RangeChanged() {
  if (!from_ || !to_) return;
  // The range stays a range: moving one end past the other brings the other along.
  if (sender() == from_ && to_->value() < from_->value()) to_->setValue(from_->value());
  if (sender() == to_ && from_->value() > to_->value()) from_->setValue(to_->value());
  // std::clamp needs its lower bound not above the upper one, which the two corrections above
  // ensure. In the example a preview of page 3 moves to page 5.
  ShowPreviewPage(std::clamp(previewPage_, from_->value(), to_->value()));
}

void PrintView::ShowPreviewPage(int number) {
  // Limits to the document, not to the print range; the range is kept by RangeChanged() and by the
  // disabled arrow buttons. 0 stands for no page.
  previewPage_ = pageCount_ > 0 ? std::clamp(number, 1, pageCount_) : 0;
  UpdatePreview();
}

PrintSettings PrintView::Chosen() const {
  PrintSettings chosen;
  // An empty name means that no printer is chosen; Accept(), Notify() and PrintDocument() all test
  // for it.
  chosen.printerName = printers_ && printers_->currentIndex() >= 0 ? printers_->currentText().toStdString() : "";
  chosen.paperName = papers_ ? papers_->currentText().toStdString() : std::string();
  const bool landscape = orientation_ && orientation_->currentText() == QString::fromUtf8(kLandscapeText);
  chosen.orientation = landscape ? kLandscape : kPortrait;
  chosen.centreVertically = centreVertically_ && centreVertically_->isChecked();
  chosen.centreHorizontally = centreHorizontally_ && centreHorizontally_->isChecked();
  chosen.firstPage = from_ ? from_->value() : 1;
  // Without the box the last page is 0, which UpdatePreview() reads as the end of the document.
  chosen.lastPage = to_ ? to_->value() : 0;
  chosen.copies = copies_ ? copies_->value() : 1;
  return chosen;
}

// Runs on the window's thread and may draw a page there, so the first look at a page can take a
// moment.
void PrintView::UpdatePreview() {
  const PrintSettings chosen = Chosen();
  const int first = chosen.firstPage;
  const int last = chosen.lastPage > 0 ? chosen.lastPage : pageCount_;
  if (previewText_) {
    previewText_->setText(pageCount_ < 1 ? QStringLiteral("没有可预览的页面")
                                         : QStringLiteral("第 %1 页，共 %2 页 · 打印第 %3–%4 页（%5 页）× %6 份")
                                               .arg(previewPage_)
                                               .arg(pageCount_)
                                               .arg(first)
                                               .arg(last)
                                               .arg(std::max(0, last - first + 1))
                                               .arg(chosen.copies));
  }
  // The arrows stop at the ends of the print range: with 2–4 chosen, page 2 has no previous and
  // page 4 no next.
  if (QWidget* previous = FindControl("bt_preview_prev")) previous->setEnabled(previewPage_ > first);
  if (QWidget* next = FindControl("bt_preview_next")) next->setEnabled(previewPage_ > 0 && previewPage_ < last);
  if (!preview_) return;

  // The printer's sheet when it can be planned; else the bare paper, so the page is still seen.
  PrintPlan plan;
  if (std::optional<PrintPlan> planned = PlanPrint(chosen).plan) {
    plan = *planned;
  } else {
    const QPageSize::PageSizeId a4 = QPageSize::A4;
    // Orientation and centring still follow the user's choices, only the paper is assumed; the
    // margins are empty.
    plan.layout = QPageLayout(
        QPageSize(a4), chosen.orientation == kLandscape ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF());
    plan.centreHorizontally = chosen.centreHorizontally;
    plan.centreVertically = chosen.centreVertically;
  }
  QImage page;
  if (previewPage_ > 0 && page_) {
    auto found = pages_.find(previewPage_);
    // A page is asked for only when pages_ lacks it, so a change of paper or centring reuses the
    // image. A null image is kept as well and not asked for again.
    if (found == pages_.end()) found = pages_.emplace(previewPage_, page_(previewPage_)).first;
    page = found->second;
  }
  // Paper, printable area and placement must all use the resolution the page was drawn at;
  // PrintDocument() opens the preview's pages with the same kPreviewDpi.
  const QSizeF paper = plan.layout.fullRectPixels(kPreviewDpi).size();
  preview_->Show(paper, PrintableArea(plan, kPreviewDpi), page,
                 page.isNull() ? PagePlacement{} : PlaceOnPaper(plan, page, kPreviewDpi));
}

// Copies the choices to the caller, then keeps those worth offering next time. Without a printer
// nothing is kept, so the earlier choices survive.
void PrintView::Accept() {
  *settings_ = Chosen();
  settings_->borderSize = 0;
  if (settings_->printerName.empty()) return;
  QSettings kept = ViewerSettings();
  kept.setValue(kPrinterKey, QString::fromStdString(settings_->printerName));
  kept.setValue(kPaperKey, QString::fromStdString(settings_->paperName));
  kept.setValue(kLandscapeKey, settings_->orientation == kLandscape);
  kept.setValue(kCentreHKey, settings_->centreHorizontally);
  kept.setValue(kCentreVKey, settings_->centreVertically);
}

// Closing without printing leaves the caller's settings untouched; their printer name is then
// still empty, which PrintDocument() takes as a cancel.
void PrintView::Notify(const ui::Notification& n) {
  if (n.Is(ui::kNotifyItemSelect, "comboxprint")) {
    FillPapers();
  } else if (n.Is(ui::kNotifyClick, "bt_preview_prev")) {
    ShowPreviewPage(previewPage_ - 1);
  } else if (n.Is(ui::kNotifyClick, "bt_preview_next")) {
    ShowPreviewPage(previewPage_ + 1);
  } else if (n.Is(ui::kNotifyClick, "closebtn")) {
    Close(0);
  } else if (n.Is(ui::kNotifyClick, "bt_print")) {
    // Accept() must come first, as the test below reads the name it has just written; with no
    // printer the window stays open.
    Accept();
    if (!settings_->printerName.empty()) Close(1);
  }
}

}  // namespace quillet
