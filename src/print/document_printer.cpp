/*
 * Turns print settings into a CUPS job in two steps. PlanPrint resolves printer, paper, margins
 * and resolution into a PrintPlan or a failure; PrintPages draws the planned pages into a
 * temporary PDF, one sheet each, and submits it. PrintDocumentFile runs both on a document it
 * opens itself. The page range and placement are separate public functions, so a caller can
 * compute exactly what the job will use.
 */
#include "print/document_printer.h"

#include <QDir>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>

#include "print/cups_printer.h"
#include "print/document_pages.h"

namespace quillet {
namespace {

// Used when neither CUPS nor Qt names a resolution for the printer.
constexpr int kFallbackResolution = 300;
constexpr const char* kCannotWrite = "无法写入打印文件";

PrintResult Outcome(PrintResult::Status status, std::string message = {}) {
  PrintResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

std::string Quoted(const std::string& name) { return "“" + name + "”"; }

// Leaves plan empty, which is how callers recognise a failure.
PlanOutcome Failed(PrintResult::Status status, std::string message) {
  PlanOutcome outcome;
  outcome.failure = Outcome(status, std::move(message));
  return outcome;
}

std::string UnreachableText(const std::string& printer) {
  return "无法连接打印机" + Quoted(printer) + "。请确认打印机已开启并已连接，或在系统设置中重新添加它。";
}

// A standard paper by key ("A4") or name ("A4", "Letter / ANSI A").
std::optional<QPageSize> StandardPaper(const QString& wanted) {
  for (int id = 0; id <= int(QPageSize::LastPageSize); ++id) {
    const QPageSize paper(static_cast<QPageSize::PageSizeId>(id));
    if (paper.isValid() && (paper.key() == wanted || paper.name() == wanted)) return paper;
  }
  return std::nullopt;
}

// The paper of that name (or key) among the printer's; its default paper for an empty name. A printer
// that lists no papers at all (a raw queue passes jobs on unread) takes any standard paper.
std::optional<QPageSize> FindPaper(const QPrinterInfo& printer, const std::string& name) {
  const QList<QPageSize> offered = printer.supportedPageSizes();
  if (name.empty()) {
    const QPageSize paper = printer.defaultPageSize();
    if (paper.isValid()) return paper;
    // A4 is assumed only for a printer that lists nothing. One that lists papers but has no valid
    // default yields nullopt, and PlanPrint reports the paper as not offered.
    return offered.isEmpty() ? StandardPaper(QStringLiteral("A4")) : std::nullopt;
  }
  const QString wanted = QString::fromUtf8(name.c_str());
  for (const QPageSize& paper : offered)
    if (paper.name() == wanted || paper.key() == wanted) return paper;
  // A printer with a list is held to it: a standard paper missing from the list is refused, not
  // substituted.
  return offered.isEmpty() ? StandardPaper(wanted) : std::nullopt;
}

// The default CUPS reports wins. Without one the finest resolution Qt lists is taken, so 300, 600
// and 1200 give 1200.
int ResolutionOf(const QPrinterInfo& printer) {
  if (std::optional<int> dpi = PrinterResolution(printer.printerName().toStdString())) return *dpi;
  const QList<int> offered = printer.supportedResolutions();
  return offered.isEmpty() ? kFallbackResolution : *std::max_element(offered.begin(), offered.end());
}

// The paper with the printer's own margins, in the chosen orientation.
QPageLayout PrinterLayout(const QPrinterInfo& printer, const QPageSize& paper, QPageLayout::Orientation orientation) {
  // This QPrinter only serves to look up margins; nothing is painted on it.
  QPrinter device(printer, QPrinter::HighResolution);
  // Orientation first: the printable margins are looked up for the orientation in force.
  device.setPageOrientation(orientation);
  device.setPageSize(paper);
  const QPageLayout layout = device.pageLayout();
  // The minimum margins are passed both as the margins and as their lower limit, so the layout's
  // paint rectangle is exactly the printable area.
  return QPageLayout(paper, orientation, layout.minimumMargins(), layout.units(), layout.minimumMargins());
}

PrintRect ToPrintRect(const QRect& rect) {
  return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

}  // namespace

PlanOutcome PlanPrint(const PrintSettings& settings) {
  if (settings.printerName.empty()) return Failed(PrintResult::Status::kUnreachable, "没有选择打印机");
  const QPrinterInfo printer = QPrinterInfo::printerInfo(QString::fromUtf8(settings.printerName.c_str()));
  if (printer.isNull()) return Failed(PrintResult::Status::kUnreachable, UnreachableText(settings.printerName));
  const std::optional<QPageSize> paper = FindPaper(printer, settings.paperName);
  if (!paper) {
    const std::string name = settings.paperName.empty() ? std::string("默认") : settings.paperName;
    return Failed(PrintResult::Status::kPaperNotOffered,
                  "打印机" + Quoted(settings.printerName) + "不提供" + Quoted(name) + "纸张，请选择其他纸张。");
  }
  PrintPlan plan;
  plan.printer = settings.printerName;
  plan.paperKey = paper->key().toStdString();
  plan.dpi = ResolutionOf(printer);
  const bool landscape = settings.orientation == kLandscape;
  plan.layout = PrinterLayout(printer, *paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  plan.centreHorizontally = settings.centreHorizontally;
  plan.centreVertically = settings.centreVertically;
  plan.firstPage = std::max(1, settings.firstPage);
  // A negative last page becomes 0, which PagesToPrint reads as "to the end".
  plan.lastPage = std::max(0, settings.lastPage);
  plan.copies = std::max(1, settings.copies);
  PlanOutcome outcome;
  outcome.plan = std::move(plan);
  return outcome;
}

PrintRect PrintableArea(const PrintPlan& plan, int dpi) { return ToPrintRect(plan.layout.paintRectPixels(dpi)); }

// The page must have been drawn at the same dpi, because its pixels are measured one to one
// against the paper's. Example across the width: a page of 2480 with ink from 200 to 2200, on a
// printable width of 2400, is cut to a window of 2400. The window may start anywhere from 0 to 80
// without losing ink; centred it starts at 40, otherwise at 0.
PagePlacement PlaceOnPaper(const PrintPlan& plan, const QImage& page, int dpi) {
  return PlacePage(page.width(), page.height(), ContentBoxOf(page), PrintableArea(plan, dpi), plan.centreHorizontally,
                   plan.centreVertically);
}

// Among 5 pages, a plan for 2 to 9 gives (2, 5), and one starting at 6 gives nullopt. A count of 0
// also gives nullopt, since first is at least 1.
std::optional<std::pair<int, int>> PagesToPrint(const PrintPlan& plan, int count) {
  const int first = std::max(1, plan.firstPage);
  const int last = plan.lastPage > 0 ? std::min(plan.lastPage, count) : count;
  if (first > last) return std::nullopt;
  return std::make_pair(first, last);
}

PrintResult PrintPages(const PrintPlan& plan, int count, const PageSource& page, const PrintProgress& progress,
                       const std::atomic<bool>* stop) {
  const auto range = PagesToPrint(plan, count);
  if (!range) return Outcome(PrintResult::Status::kNothingToPrint, count > 0 ? "所选页码范围内没有页面" : "");
  const int total = range->second - range->first + 1;

  // The file is deleted when job goes out of scope, on every return path. Opening it creates the
  // unique name; it is then closed so that QPdfWriter can write to it by that name.
  QTemporaryFile job(QDir::tempPath() + QStringLiteral("/quillet-print-XXXXXX.pdf"));
  if (!job.open()) return Outcome(PrintResult::Status::kFailed, kCannotWrite);
  job.close();
  QPdfWriter pdf(job.fileName());
  // Resolution and layout are set before the painter begins. At the plan's dpi one painter unit is
  // one page pixel, and with zero margins the origin is the paper's corner, which is what the
  // target rectangles from PlaceOnPaper are measured from. The printer's margins are already
  // counted in those rectangles.
  pdf.setResolution(plan.dpi);
  pdf.setPageLayout(QPageLayout(plan.layout.pageSize(), plan.layout.orientation(), QMarginsF()));
  pdf.setTitle(QString::fromUtf8(kPrintJobTitle));
  pdf.setCreator(QStringLiteral("Quillet"));

  QPainter painter;
  if (!painter.begin(&pdf)) return Outcome(PrintResult::Status::kFailed, kCannotWrite);
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  int drawn = 0;
  for (int number = range->first; number <= range->second; ++number) {
    if (stop && stop->load()) {
      painter.end();
      PrintResult stopped = Outcome(PrintResult::Status::kStopped);
      stopped.pages = drawn;
      return stopped;
    }
    if (progress) progress(drawn + 1, total);
    const QImage image = page(number);
    // One page that cannot be drawn abandons the whole job, even after others were drawn. The
    // message stays empty so that PrintDocumentFile can fill it in.
    if (image.isNull()) {
      painter.end();
      return Outcome(PrintResult::Status::kNothingToPrint, "");
    }
    // The writer starts with its first page open, so a new one is begun only from the second image
    // on; otherwise the job would open with a blank sheet.
    if (drawn > 0) pdf.newPage();
    const PagePlacement place = PlaceOnPaper(plan, image, plan.dpi);
    painter.drawImage(QRectF(place.target.x, place.target.y, place.target.width, place.target.height), image,
                      QRectF(place.source.x, place.source.y, place.source.width, place.source.height));
    ++drawn;
  }
  // Ending the painter completes the PDF, so this must succeed before the file is submitted.
  if (!painter.end()) return Outcome(PrintResult::Status::kFailed, kCannotWrite);
  // A stop set while the last page was being drawn is caught here, the last point at which the job
  // can be held back.
  if (stop && stop->load()) {
    PrintResult stopped = Outcome(PrintResult::Status::kStopped);
    stopped.pages = drawn;
    return stopped;
  }

  // What is on the sheets is already placed, sized and turned: the printer must not scale it, and the
  // orientation is in the sheets' size rather than asked of the printer, which would turn them again.
  const JobOptions options = {
      {"media", plan.paperKey}, {"print-scaling", "none"}, {"copies", std::to_string(plan.copies)}};
  // job is still in scope here, so the file exists until CUPS has taken it.
  const JobSubmission submission = SubmitPdfJob(plan.printer, job.fileName().toStdString(), kPrintJobTitle, options);
  if (submission.jobId == 0) {
    if (submission.unreachable) return Outcome(PrintResult::Status::kUnreachable, UnreachableText(plan.printer));
    std::string words = "打印机拒绝了打印任务：" + submission.error;
    if (!submission.printerMessage.empty()) words += "（" + submission.printerMessage + "）";
    return Outcome(PrintResult::Status::kRefused, words);
  }
  PrintResult result = Outcome(PrintResult::Status::kPrinted);
  result.jobId = submission.jobId;
  result.pages = drawn;
  return result;
}

PrintResult PrintDocumentFile(const std::string& path, const PrintSettings& settings, PdfHost* host) {
  // Planning comes first: the pages need its dpi, and a missing printer or paper is reported
  // before the document is opened or host is asked for a password.
  const PlanOutcome planned = PlanPrint(settings);
  if (!planned.plan) return planned.failure;
  DocumentPages pages(path, planned.plan->dpi, host);
  const bool ofd = pages.Ofd();
  if (pages.Count() < 1) return Outcome(PrintResult::Status::kNothingToPrint, ofd ? "文件中没有可打印的页面" : "");
  PrintResult result = PrintPages(*planned.plan, pages.Count(), [&pages](int number) { return pages.Page(number); });
  // Only an empty message is filled in, so the text about an empty page range is kept.
  if (result.status == PrintResult::Status::kNothingToPrint && result.message.empty() && ofd)
    result.message = "文件中没有可打印的页面";
  return result;
}

}  // namespace quillet
