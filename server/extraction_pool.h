#pragma once
// Invoice extraction in worker processes. An uploaded file is read by `quillet-service extract-worker`,
// never by the service itself, so a file that crashes a reader, trips a library's assertion, runs too
// long or takes too much memory costs that upload only: the worker is killed or has died, a new one takes
// its place, and the upload is answered with the reason.
//
// Each worker runs with an address-space limit, at a lower priority than the service, and gets a
// deadline per file. Workers are reused for many files and replaced after a number of them, so a reader's
// slow growth cannot build up. At most `queue` extractions wait for a worker; beyond that the service is
// busy, and a request thread is never held longer than the wait plus one deadline.
//
// Safe on any thread.
#include <sys/types.h>

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "extract/invoice_reader.h"
#include "server/server_settings.h"
#include "signature/signature_report.h"

namespace quillet::server {

struct ExtractionLimits {
  std::string program;            // the service's own executable; run as "<program> extract-worker"
  size_t workers = 2;             // processes reading at once
  size_t queue = 8;               // extractions that may wait for a free worker
  int64_t deadlineMs = 10000;     // one file's reading, and as long again to wait for a worker
  size_t memoryBytes = 1u << 30;  // each worker's address space
  int jobsPerWorker = 500;        // a worker is replaced after reading this many files
};

// The limits the settings give (extract_workers, extract_queue, extract_seconds, extract_memory_mb).
ExtractionLimits ExtractionLimitsOf(const ServerSettings& settings);

enum class ExtractionStatus {
  Read,      // the reader finished: result.invoice, or result.error for a file that is no invoice
  Crashed,   // the worker died while reading (a crash, an abort, the memory limit)
  TimedOut,  // the worker was still reading at the deadline and was stopped
  Busy,      // every worker busy and the queue full, or no worker free in time
  Failed,    // no worker could be started
};

struct Extraction {
  ExtractionStatus status = ExtractionStatus::Failed;
  InvoiceReadResult result;  // for Read
  // For a file read as an invoice: what the offline check of its digital signatures found, and why.
  SignatureVerdict signature = SignatureVerdict::kUnsigned;
  std::string signatureReason;
  // Why, for the client (Chinese): the reader's reason, or what stopped the worker.
  std::string Reason() const;
};

class ExtractionPool {
 public:
  using Log = std::function<void(const std::string&)>;
  ExtractionPool(ExtractionLimits limits, Log log);
  ~ExtractionPool();
  ExtractionPool(const ExtractionPool&) = delete;
  ExtractionPool& operator=(const ExtractionPool&) = delete;

  // Reads the invoice file at `path` in a worker.
  Extraction Extract(const std::string& path);

  const ExtractionLimits& limits() const { return limits_; }

 private:
  struct Worker {
    pid_t pid = -1;
    int fd = -1;  // the worker's end of a socket pair is its standard input and output
    int jobs = 0;
    bool busy = false;
  };
  Worker* TakeWorker();
  void GiveBack(Worker* w);
  bool Start(Worker& w);
  void Stop(Worker& w, bool kill);
  static void Forget(Worker& w);
  Extraction Run(Worker& w, const std::string& path);

  const ExtractionLimits limits_;
  Log log_;
  std::mutex mutex_;
  std::condition_variable freed_;
  std::vector<Worker> workers_;
  size_t waiting_ = 0;
};

// The worker's side: reads file paths from `in` and answers each on `out`, reading each file within
// `readMs`. Applies `memoryBytes` to itself first (0: no limit). Returns when `in` ends.
int RunExtractionWorker(int in, int out, size_t memoryBytes, int readMs);

}  // namespace quillet::server
