#pragma once
// The library's extraction jobs: library files uploaded to the service's /fp/extract, two uploads on their
// way at a time (so the service reads two files at once while this side records), each file's outcome recorded in the
// local library in the order the files were taken (its data and state "processed", or state "failed" with
// the service's reason), so a job that ends early leaves every finished file recorded and no file
// half-recorded.
//
// Runs on a worker thread; no Qt. Only the uploads run on threads of their own: the store, the progress
// callback and the result are touched by the calling thread alone. The stop flag is looked at before each
// file: no file is taken after it is set, and every upload already begun is finished and recorded first
// (the service has charged for it; the window that stops the job waits for that). An answer that ends the
// job (no answer, login expired, quota used up) likewise takes no further file but still waits for the
// other upload on its way and records it.
#include <atomic>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "library/local_store.h"

namespace quillet {

struct ExtractedInvoice;
struct InvoiceData;
struct Reply;
class UploadThreads;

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
  struct Ahead;
  struct Taken;
  // The next item to take, or nullopt when there is none left.
  using NextRow = std::function<std::optional<FpRecord>()>;
  ExtractionResult Run(int total, const NextRow& next, bool selected, const Progress& progress) const;
  // Reads the file and makes its upload body; a file that is gone or changed gets none.
  static Ahead ReadAhead(FpRecord row);
  // Starts the item's upload, when it has a body.
  Taken Begin(Ahead ahead, UploadThreads& uploads) const;
  // The end of the job an answer means, if any.
  static std::optional<ExtractionEnd> EndOf(const Reply& reply);
  // Waits for the item's answer and records it; the end of the job when the answer means one.
  std::optional<ExtractionEnd> Record(const Taken& item, UploadThreads& uploads, bool selected,
                                      ExtractionResult& result) const;

  LocalStore store_;
  std::string url_;
  std::string token_;
  const std::atomic<bool>* stop_;
};

// The library's form of the service's invoice data (amounts as plain decimal texts).
ExtractedInvoice ExtractedInvoiceOf(const std::string& md5, int64_t recordId, const InvoiceData& data);

}  // namespace quillet
