#pragma once
// The library's extraction jobs: library files uploaded to the service's /fp/extract (or, for a job that
// verifies them, /fp/extractcheck, each verified record then read back from /fp/info), two uploads on their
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

// What a verifying job did with one file it took.
struct FileCheck {
  enum class Verdict {
    kAgrees,     // verified, the registry agrees
    kDisagrees,  // verified, the registry disagrees (message: how)
    kNotFound,   // the registry does not know the invoice ("查无此票")
    kCopy,       // verified, but another file of the same invoice had been verified already (copyOf)
    kRefused,    // the service could not read an invoice from the file (message: why)
    kMissing,    // gone, unreadable or changed: nothing was sent
    kUnknown,    // an answer that could not be read: the file keeps its state
  };
  std::string md5;
  std::string path;  // UTF-8, as the library keeps it
  Verdict verdict = Verdict::kUnknown;
  std::string message;
  std::string copyOf;  // the path of the file verified before, for kCopy
};

struct ExtractionResult {
  ExtractionEnd end = ExtractionEnd::kDone;
  int total = 0;                  // items the job set out to handle
  int current = 0;                // items begun (the last progress position)
  int extracted = 0;              // files recorded as processed
  int failed = 0;                 // files the service refused, recorded as failed
  int missing = 0;                // files gone, unreadable or outside the size bounds: taken out of the lists
  std::vector<FileCheck> checks;  // a verifying job's files, in the order recorded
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
  // A job that verifies: uploads to `extractCheckUrl` (/fp/extractcheck) and reads each verified record
  // from `infoUrl` (/fp/info), so the library gets the invoice's data and its check state.
  static LibraryExtraction Verifying(LocalStore store, std::string extractCheckUrl, std::string infoUrl,
                                     std::string token, const std::atomic<bool>* stop);

  // Called before each item with its 1-based position and the job's total.
  using Progress = std::function<void(int current, int total)>;
  // The same with the item's row.
  using ItemProgress = std::function<void(int current, int total, const FpRecord& row)>;

  // The files of the listed digests (a digest without a row is skipped and not counted).
  ExtractionResult ExtractSelected(const std::vector<std::string>& digests, const Progress& progress) const;
  // Every file not yet processed that is present, in the order they were added.
  ExtractionResult ExtractPending(const Progress& progress) const;
  // The next digest to take, waited for if need be; nullopt when there is none left.
  using NextDigest = std::function<std::optional<std::string>()>;
  // For a job made by Verifying: the files of the digests `next` gives, in that order (a digest without a
  // row is skipped), `total` the count the progress names; every file recorded is in the result's
  // `checks`. `next` is asked for the following file while the uploads are on their way.
  ExtractionResult VerifyEach(const NextDigest& next, int total, const ItemProgress& progress) const;

 private:
  struct Ahead;
  struct Taken;
  // The next item to take, or nullopt when there is none left.
  using NextRow = std::function<std::optional<FpRecord>()>;
  ExtractionResult Run(int total, const NextRow& next, bool selected, const ItemProgress& progress) const;
  ExtractionResult RunSelected(const std::vector<std::string>& digests, const ItemProgress& progress) const;
  static ItemProgress WithoutRow(const Progress& progress);
  // Reads the file and makes its upload body; a file that is gone or changed gets none.
  static Ahead ReadAhead(FpRecord row);
  // Starts the item's upload, when it has a body.
  Taken Begin(Ahead ahead, UploadThreads& uploads) const;
  // The end of the job an answer means, if any.
  static std::optional<ExtractionEnd> EndOf(const Reply& reply);
  // Waits for the item's answer and records it; the end of the job when the answer means one.
  std::optional<ExtractionEnd> Record(const Taken& item, UploadThreads& uploads, bool selected,
                                      ExtractionResult& result) const;
  // Record for a verifying job.
  void RecordCheck(const FpRecord& row, Reply reply, ExtractionResult& result) const;

  LocalStore store_;
  std::string url_;
  std::string token_;
  const std::atomic<bool>* stop_;
  std::string infoUrl_;  // set: the job verifies
  long timeoutMs_ = kExtractTimeoutMs;
};

}  // namespace quillet
