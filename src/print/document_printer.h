#pragma once
// Printing one document: every chosen page on its own sheet, in order, at the printer's own resolution
// and the document's real size, placed on the paper's printable area (page_placement.h). The job is
// written as a PDF with QPdfWriter and QPainter and handed to CUPS through libcups, so that a job the
// server refuses is reported instead of being taken as printed. Paper, orientation and copies go with
// the job as its options; no printer default is changed.
//
// Two steps, so that the pages can be drawn off the window's thread: PlanPrint looks the printer up
// (Qt PrintSupport: the thread that owns the QGuiApplication), PrintPages draws and sends (any thread).
#include <QPageLayout>
#include <atomic>
#include <functional>
#include <optional>
#include <string>

#include "print/page_placement.h"
#include "print/print_settings.h"

class QImage;

namespace quillet {

class PdfHost;

inline constexpr const char* kPrintJobTitle = "电子发票";

struct PrintResult {
  enum class Status {
    kPrinted,
    kUnreachable,      // no such printer, or it (or its server) cannot be reached
    kPaperNotOffered,  // the printer does not have the chosen paper
    kNothingToPrint,   // the document has no page that can be drawn, or the range holds none
    kRefused,          // the printer did not take the job; its words are in the message
    kFailed,           // the job file could not be written
    kStopped,          // stopped before the job was sent: nothing was printed
  };
  Status status = Status::kFailed;
  std::string message;  // for the user; empty when printed, or when the PDF engine has already warned
  int jobId = 0;
  int pages = 0;  // pages sent (printed) or drawn before the stop (stopped)
};

// Where the pages go: the printer's paper in the chosen orientation with the printer's own margins.
struct PrintPlan {
  std::string printer;
  std::string paperKey;  // the job's "media"
  QPageLayout layout;    // margins are the printer's printable margins
  int dpi = 300;         // the printer's resolution: pages are drawn at it
  bool centreHorizontally = false;
  bool centreVertically = false;
  int firstPage = 1;
  int lastPage = 0;  // 0: to the end
  int copies = 1;
};

struct PlanOutcome {
  std::optional<PrintPlan> plan;
  PrintResult failure;  // why there is no plan
};

// Looks the printer and its paper up. A printer that lists no papers (a raw queue) takes any standard
// paper by name.
PlanOutcome PlanPrint(const PrintSettings& settings);

// The paper's printable area at `dpi`, in paper pixels.
PrintRect PrintableArea(const PrintPlan& plan, int dpi);
// Where `page` (drawn at `dpi`) lands on the paper, as it is printed.
PagePlacement PlaceOnPaper(const PrintPlan& plan, const QImage& page, int dpi);

// The pages of `plan`'s range among `count` pages, 1-based: first and last, or nullopt when it holds none.
std::optional<std::pair<int, int>> PagesToPrint(const PrintPlan& plan, int count);

// Draws page `number` (1-based) at the plan's resolution; a null image when it cannot.
using PageSource = std::function<QImage(int number)>;
// Told before each page is drawn: the page's place in the job (1-based) and the job's page count.
using PrintProgress = std::function<void(int n, int total)>;

// Draws the plan's pages of a document of `count` pages, writes the job and sends it. Between pages it
// looks at `stop` (may be null): once set, nothing is sent and the result is kStopped.
PrintResult PrintPages(const PrintPlan& plan, int count, const PageSource& page, const PrintProgress& progress = {},
                       const std::atomic<bool>* stop = nullptr);

// Both steps on this thread: the document at `path` (active code page), opened by its content
// (OpenDocument); the warnings of the open and a password prompt go to `host` (may be null).
PrintResult PrintDocumentFile(const std::string& path, const PrintSettings& settings, PdfHost* host);

}  // namespace quillet
