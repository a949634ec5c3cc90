/*
 * Gives the printing tests a private place for CUPS settings, the folder their queue writes to,
 * and ways to follow a job. The folder is cut out of the queue's device URI and handed back to the
 * wait, which looks there for job-12.pdf when the job is 12. The copy count is asked of the server
 * over IPP. Redirecting the settings changes the environment of the whole process.
 */
#include "print_test_queue.h"

#include <cups/cups.h>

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
  // The URI must begin with the scheme; what follows it is the folder.
  if (!uri || uri->rfind(scheme, 0) != 0) {
    *reason = std::string("no queue ") + kPdfQueue + " at CUPS_SERVER=" + server;
    return std::nullopt;
  }
  return uri->substr(scheme.size());
}

int JobCopies(int jobId) {
  ipp_t* request = ippNewRequest(IPP_OP_GET_JOB_ATTRIBUTES);
  const std::string uri = "ipp://localhost/jobs/" + std::to_string(jobId);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "job-uri", nullptr, uri.c_str());
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "copies");
  // cupsDoRequest frees the request, so the response alone is deleted below. No response or no
  // attribute gives 0 copies.
  ipp_t* response = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  int copies = 0;
  if (ipp_attribute_t* attr = response ? ippFindAttribute(response, "copies", IPP_TAG_INTEGER) : nullptr)
    copies = ippGetInteger(attr, 0);
  ippDelete(response);
  return copies;
}

std::optional<std::string> WaitForJobPdf(const std::string& folder, int jobId) {
  const std::string path = folder + "/job-" + std::to_string(jobId) + ".pdf";
  // 600 waits of 100 ms: about a minute.
  for (int i = 0; i < 600; ++i) {
    std::error_code ec;
    if (std::filesystem::exists(path, ec)) return path;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

}  // namespace quillet::test
