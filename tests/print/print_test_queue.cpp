#include "print_test_queue.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "print/cups_printer.h"
#include "support/test_env.h"

namespace quillet::test {

void UsePrivateCupsSettings() {
  const std::string dir = MakeTempDir("cups-user");
  // Root writes lpoptions below CUPS_SERVERROOT, everyone else below HOME.
  setenv("CUPS_SERVERROOT", dir.c_str(), 1);
  setenv("HOME", dir.c_str(), 1);
}

std::optional<std::string> PdfQueueFolder(std::string* reason) {
  const char* server = std::getenv("CUPS_SERVER");
  if (!server || !*server) {
    *reason = "no PDF print queue: CUPS_SERVER is not set (scripts/test starts scripts/pdf-printer)";
    return std::nullopt;
  }
  const std::optional<std::string> uri = PrinterDefault(kPdfQueue, "device-uri");
  const std::string scheme = std::string(kPdfQueue) + ":";
  if (!uri || uri->rfind(scheme, 0) != 0) {
    *reason = std::string("no queue ") + kPdfQueue + " at CUPS_SERVER=" + server;
    return std::nullopt;
  }
  return uri->substr(scheme.size());
}

std::optional<std::string> WaitForJobPdf(const std::string& folder, int jobId) {
  const std::string path = folder + "/job-" + std::to_string(jobId) + ".pdf";
  for (int i = 0; i < 600; ++i) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

}  // namespace quillet::test
