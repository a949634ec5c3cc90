#pragma once
// The library's extraction jobs: library files uploaded to the service's /fp/extract one after another,
// each file's outcome recorded in the local library as it arrives (its data and state "processed", or
// state "failed" with the service's reason), so a job that ends early leaves every finished file recorded
// and no file half-recorded.
//
// Runs on a worker thread; no Qt. The stop flag is looked at before each file: a file whose upload has
// begun is finished and recorded first (the window that stops the job waits for that).
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "library/local_store.h"

namespace quillet {

struct ExtractedInvoice;
struct InvoiceData;

// How a job ended.
enum class ExtractionEnd {
  kDone,          // every item was handled
  kStopped,       // the stop flag was set
  kNoAnswer,      // the service did not answer, or answered that it failed itself
  kQuotaUsedUp,   // code 8001: no extraction left on the account
  kLoginExpired,  // the service no longer takes the access token
};

struct ExtractionResult {
  ExtractionEnd end = ExtractionEnd::kDone;
  int total = 0;      // items the job set out to handle
  int current = 0;    // items begun (the last progress position)
  int extracted = 0;  // files recorded as processed
  int failed = 0;     // files the service refused, recorded as failed
  int missing = 0;    // files gone, unreadable or outside the size bounds: taken out of the lists
};

// Library files are uploaded only within these sizes (bytes, both included).
inline constexpr uint64_t kMinUploadBytes = 1024;
inline constexpr uint64_t kMaxUploadBytes = 409600;
// The time-out of one upload.
inline constexpr long kExtractTimeoutMs = 20000;

class LibraryExtraction {
 public:
  // `extractUrl`: the service's /fp/extract; `token`: a copy of the access token; `stop` outlives the job.
  LibraryExtraction(LocalStore store, std::string extractUrl, std::string token, const std::atomic<bool>* stop);

  // Called before each item with its 1-based position and the job's total.
  using Progress = std::function<void(int current, int total)>;

  // The files of the listed digests (a digest without a row is skipped and not counted).
  ExtractionResult ExtractSelected(const std::vector<std::string>& digests, const Progress& progress) const;
  // Every file not yet processed that is present, in the order they were added.
  ExtractionResult ExtractPending(const Progress& progress) const;

 private:
  enum class Next { kGoOn, kEndJob };
  Next ExtractOne(const FpRecord& row, bool selected, ExtractionResult& result) const;

  LocalStore store_;
  std::string url_;
  std::string token_;
  const std::atomic<bool>* stop_;
};

// The library's form of the service's invoice data (amounts as plain decimal texts).
ExtractedInvoice ExtractedInvoiceOf(const std::string& md5, int64_t recordId, const InvoiceData& data);

}  // namespace quillet
