#pragma once
// The PDF queue of scripts/pdf-printer, as the printing tests use it: found through CUPS_SERVER (set by
// scripts/test), its output folder read from the queue's device URI.
#include <optional>
#include <string>

namespace quillet::test {

inline constexpr const char* kPdfQueue = "quillet-pdf";

// Points libcups' per-user files (lpoptions) at a temporary folder, so that no test changes the
// defaults of a real user or of the system. Call before the first CUPS call of the binary.
void UsePrivateCupsSettings();
// The queue's output folder; nullopt (with the reason) when the queue is not running.
std::optional<std::string> PdfQueueFolder(std::string* reason);
// The copies the server holds for job `jobId`; 0 when it does not know the job.
int JobCopies(int jobId);
// Waits for job `jobId`'s PDF to appear (the queue writes it whole); nullopt after a minute.
std::optional<std::string> WaitForJobPdf(const std::string& folder, int jobId);

}  // namespace quillet::test

#define QUILLET_REQUIRE_PDF_QUEUE(var)                             \
  std::string var##_reason;                                        \
  auto var##_opt = ::quillet::test::PdfQueueFolder(&var##_reason); \
  if (!var##_opt) GTEST_SKIP() << var##_reason;                    \
  const std::string var = *var##_opt
