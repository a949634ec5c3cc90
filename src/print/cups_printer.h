#pragma once
// The few libcups calls of printing: a printer's own resolution, the user's defaults for a printer
// (lpoptions, as every CUPS program reads them; read, never written: a choice holds for its job only)
// and the submission of a finished PDF as a job. No Qt.
// Every call talks to the CUPS server that CUPS_SERVER or the client configuration names.
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace quillet {

// The printer's default resolution in dots per inch (the mean of both directions), or nullopt when the
// printer or the server does not say.
std::optional<int> PrinterResolution(const std::string& printer);

// The user's default of one option for `printer` ("media", "orientation-requested"), as a CUPS program
// sees it; nullopt when none is set or the printer is unknown.
std::optional<std::string> PrinterDefault(const std::string& printer, const std::string& option);

using JobOptions = std::vector<std::pair<std::string, std::string>>;

struct JobSubmission {
  int jobId = 0;               // 0 when the job was not taken
  bool unreachable = false;    // the server or the printer could not be reached at all
  std::string error;           // the server's reason when it did not take the job
  std::string printerMessage;  // and the printer's own word on its state, when it has one
};

// Sends a PDF file to `printer` as one job named `title`; the file may be removed afterwards.
JobSubmission SubmitPdfJob(const std::string& printer, const std::string& pdfPath, const std::string& title,
                           const JobOptions& options);

}  // namespace quillet
