#include "print/document_printer.h"

#include <QDir>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTemporaryFile>
#include <algorithm>
#include <optional>

#include "print/cups_printer.h"
#include "print/document_pages.h"
#include "print/page_placement.h"

namespace quillet {
namespace {

constexpr int kFallbackResolution = 300;

PrintResult Outcome(PrintResult::Status status, std::string message = {}) {
  PrintResult result;
  result.status = status;
  result.message = std::move(message);
  return result;
}

// The paper of that name (or key) among the printer's; its default paper for an empty name.
std::optional<QPageSize> FindPaper(const QPrinterInfo& printer, const std::string& name) {
  if (name.empty()) {
    const QPageSize paper = printer.defaultPageSize();
    return paper.isValid() ? std::optional<QPageSize>(paper) : std::nullopt;
  }
  const QString wanted = QString::fromUtf8(name.c_str());
  for (const QPageSize& paper : printer.supportedPageSizes())
    if (paper.name() == wanted || paper.key() == wanted) return paper;
  return std::nullopt;
}

int ResolutionOf(const QPrinterInfo& printer) {
  if (std::optional<int> dpi = PrinterResolution(printer.printerName().toStdString())) return *dpi;
  const QList<int> offered = printer.supportedResolutions();
  return offered.isEmpty() ? kFallbackResolution : *std::max_element(offered.begin(), offered.end());
}

// The paper with the printer's own margins, in the chosen orientation.
QPageLayout PrinterLayout(const QPrinterInfo& printer, const QPageSize& paper, QPageLayout::Orientation orientation) {
  QPrinter device(printer, QPrinter::HighResolution);
  // Orientation first: the printable margins are looked up for the orientation in force.
  device.setPageOrientation(orientation);
  device.setPageSize(paper);
  const QPageLayout layout = device.pageLayout();
  return QPageLayout(paper, orientation, layout.minimumMargins(), layout.units(), layout.minimumMargins());
}

PrintRect ToPrintRect(const QRect& rect) {
  return {double(rect.x()), double(rect.y()), double(rect.width()), double(rect.height())};
}

}  // namespace

PrintResult PrintDocumentFile(const std::string& path, const PrintSettings& settings, PdfHost* host) {
  const QPrinterInfo printer = QPrinterInfo::printerInfo(QString::fromUtf8(settings.printerName.c_str()));
  if (settings.printerName.empty() || printer.isNull())
    return Outcome(PrintResult::Status::kPrinterNotConnected, kPrinterNotConnected);
  const std::optional<QPageSize> paper = FindPaper(printer, settings.paperName);
  if (!paper) return Outcome(PrintResult::Status::kPrinterNotConnected, kPrinterNotConnected);
  const bool landscape = settings.orientation == kLandscape;
  if (!SetPrinterDefaults(settings.printerName, paper->key().toStdString(), landscape ? kLandscape : kPortrait))
    return Outcome(PrintResult::Status::kPrinterNotConnected, kPrinterNotConnected);

  const int dpi = ResolutionOf(printer);
  const QPageLayout layout = PrinterLayout(printer, *paper, landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
  const PrintRect printable = ToPrintRect(layout.paintRectPixels(dpi));

  DocumentPages pages(path, dpi, host);
  const bool ofd = pages.Ofd();
  if (pages.Count() < 1) return Outcome(PrintResult::Status::kNothingToPrint, ofd ? "文件中没有可打印的页面" : "");

  QTemporaryFile job(QDir::tempPath() + QStringLiteral("/quillet-print-XXXXXX.pdf"));
  if (!job.open()) return Outcome(PrintResult::Status::kFailed, "无法写入打印文件");
  job.close();
  QPrinter pdf(QPrinter::HighResolution);
  pdf.setOutputFormat(QPrinter::PdfFormat);
  pdf.setOutputFileName(job.fileName());
  pdf.setResolution(dpi);
  pdf.setFullPage(true);
  pdf.setPageLayout(QPageLayout(*paper, layout.orientation(), QMarginsF()));
  pdf.setDocName(QString::fromUtf8(kPrintJobTitle));
  pdf.setCreator(QStringLiteral("Quillet"));

  QPainter painter;
  if (!painter.begin(&pdf)) return Outcome(PrintResult::Status::kFailed, "无法写入打印文件");
  painter.setRenderHint(QPainter::SmoothPixmapTransform);
  for (int number = 1; number <= pages.Count(); ++number) {
    const QImage page = pages.Page(number);
    if (page.isNull()) {
      painter.end();
      return Outcome(PrintResult::Status::kNothingToPrint, ofd ? "文件中没有可打印的页面" : "");
    }
    if (number > 1) pdf.newPage();
    const PagePlacement place = PlacePage(page.width(), page.height(), ContentBoxOf(page), printable,
                                          settings.centreHorizontally, settings.centreVertically);
    painter.drawImage(QRectF(place.target.x, place.target.y, place.target.width, place.target.height), page,
                      QRectF(place.source.x, place.source.y, place.source.width, place.source.height));
  }
  if (!painter.end()) return Outcome(PrintResult::Status::kFailed, "无法写入打印文件");

  // What is on the sheets is already placed and sized: the printer must not scale it again.
  const JobOptions options = {{"media", paper->key().toStdString()}, {"print-scaling", "none"}};
  const JobSubmission submission =
      SubmitPdfJob(settings.printerName, job.fileName().toStdString(), kPrintJobTitle, options);
  if (submission.jobId == 0) return Outcome(PrintResult::Status::kRefused, "打印机拒绝了打印任务：" + submission.error);
  PrintResult result = Outcome(PrintResult::Status::kPrinted);
  result.jobId = submission.jobId;
  result.pages = pages.Count();
  return result;
}

}  // namespace quillet
