#pragma once
// Printing one document: every page on its own sheet, in order, at the printer's own resolution and
// the document's real size, placed on the paper's printable area (page_placement.h). The job is written
// as a PDF with QPrinter and QPainter and handed to CUPS through libcups, so that a job the server
// refuses is reported instead of being taken as printed. The chosen orientation and paper become the
// printer's defaults for the user (cups_printer.h), for every program.
//
// UI thread (or any one thread that owns a QGuiApplication); blocks until CUPS holds the job.
#include <string>

#include "print/print_settings.h"

namespace quillet {

class PdfHost;

inline constexpr const char* kPrinterNotConnected = "打印机未连接";
inline constexpr const char* kPrintJobTitle = "电子发票";

struct PrintResult {
  enum class Status {
    kPrinted,
    kPrinterNotConnected,  // unknown or unreachable printer, a paper it does not have, defaults not kept
    kNothingToPrint,       // the document has no page that can be drawn
    kRefused,              // CUPS did not take the job
    kFailed,               // the job file could not be written
  };
  Status status = Status::kFailed;
  std::string message;  // for the user; empty when printed, or when the PDF engine has already warned
  int jobId = 0;
  int pages = 0;
};

// Prints the document at `path` (active code page), opened by its content (OpenDocument); the warnings of
// the open and a password prompt go to `host` (may be null).
PrintResult PrintDocumentFile(const std::string& path, const PrintSettings& settings, PdfHost* host);

}  // namespace quillet
