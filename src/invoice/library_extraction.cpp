#include "invoice/library_extraction.h"

#include <cstdlib>
#include <deque>
#include <utility>

#include "common/codecs.h"
#include "common/files.h"
#include "invoice/open_file_check.h"
#include "invoice/upload_record.h"
#include "invoice/upload_threads.h"
#include "invoice/verification_record.h"
#include "library/held_store_connection.h"
#include "library/invoice_index.h"
#include "service/reply.h"
#include "service/service_client.h"

namespace quillet {
namespace {

constexpr int64_t kCodeQuotaUsedUp = 8001;
constexpr int64_t kCodeUnauthorized = 401;
constexpr int64_t kCodeTooMany = 429;
constexpr int64_t kCodeInternal = 500;
constexpr int64_t kCodeNotFound = 404;  // a verification of an invoice the registry does not know
constexpr const char* kAgreesMessage = "查验无误";
// Rows read from the store at a time by the pending job.
constexpr int kPendingBatch = 100;
// Uploads on their way at once: the service reads one file while the next is sent and this side records
// the one before.
constexpr int kUploadsInFlight = 2;

// The library's copy of a successful answer's invoice (result.invoice); nullopt when there is none.
std::optional<ExtractedInvoice> InvoiceOfAnswer(const std::string& md5, int64_t recordId, const Answer& answer) {
  const rapidjson::Value* result = answer.ResultObject();
  const rapidjson::Value* invoice = result ? ObjectMember(*result, "invoice") : nullptr;
  if (!invoice) return std::nullopt;
  return LibraryCopyOf(md5, recordId, ReadVerificationRecord(*invoice));
}

int64_t RecordIdOfAnswer(const Answer& answer) {
  const rapidjson::Value* result = answer.ResultObject();
  if (result) return Int64Member(*result, "id").value_or(0);
  return answer.Result() && answer.Result()->IsInt64() ? answer.Result()->GetInt64() : 0;
}

}  // namespace

LibraryExtraction::LibraryExtraction(LocalStore store, std::string extractUrl, std::string token,
                                     const std::atomic<bool>* stop)
    : store_(std::move(store)), url_(std::move(extractUrl)), token_(std::move(token)), stop_(stop) {}

LibraryExtraction LibraryExtraction::Verifying(LocalStore store, std::string extractCheckUrl, std::string infoUrl,
                                               std::string token, const std::atomic<bool>* stop) {
  LibraryExtraction job(std::move(store), std::move(extractCheckUrl), std::move(token), stop);
  job.infoUrl_ = std::move(infoUrl);
  job.timeoutMs_ = kExtractCheckTimeoutMs;
  return job;
}

// The next item, read before it is taken: its row and the body of its upload.
struct LibraryExtraction::Ahead {
  FpRecord row;
  std::optional<std::string> body;  // none: the file is gone or changed
};

// An item taken by the job: its row and, once its upload has begun, the box its answer arrives in.
struct LibraryExtraction::Taken {
  FpRecord row;
  UploadThreads::Box answer;  // null: the file is gone or changed, and nothing was sent
};

LibraryExtraction::Ahead LibraryExtraction::ReadAhead(FpRecord row) {
  Ahead ahead{std::move(row), std::nullopt};
  const std::string path = Utf8ToAnsi(ahead.row.path);
  const uint64_t size = FileSize(path);
  std::optional<UploadRecord> upload;
  if (size >= kMinUploadBytes && size <= kMaxUploadBytes) upload = UploadRecordOfFile(path);
  if (!upload || upload->md5 != ahead.row.md5) return ahead;
  upload->filetype = ahead.row.fileType;
  ahead.body = UploadRecordJson(*upload);
  return ahead;
}

LibraryExtraction::Taken LibraryExtraction::Begin(Ahead ahead, UploadThreads& uploads) const {
  Taken item{std::move(ahead.row), nullptr};
  // The request is not cut short by the stop flag: a file whose upload has begun is finished and recorded.
  if (ahead.body) item.answer = uploads.Post(url_, token_, std::move(*ahead.body), timeoutMs_);
  return item;
}

std::optional<ExtractionEnd> LibraryExtraction::EndOf(const Reply& reply) {
  switch (reply.status) {
    case ReplyStatus::kOk:
    case ReplyStatus::kBadAnswer:
      return std::nullopt;
    case ReplyStatus::kNoAnswer:
      return ExtractionEnd::kNoAnswer;
    case ReplyStatus::kLoginExpired:
      return ExtractionEnd::kLoginExpired;
    case ReplyStatus::kRefused:
      break;
  }
  // Refusals that say nothing about the file end the job and leave the file as it was: no quota left,
  // a token the service no longer takes, the service's own trouble.
  const int64_t code = reply.answer.Code().value_or(0);
  if (code == kCodeQuotaUsedUp) return ExtractionEnd::kQuotaUsedUp;
  if (code == kCodeUnauthorized) return ExtractionEnd::kLoginExpired;
  if (code == kCodeInternal || code == kCodeTooMany) return ExtractionEnd::kNoAnswer;
  return std::nullopt;
}

std::optional<ExtractionEnd> LibraryExtraction::Record(const Taken& item, UploadThreads& uploads, bool selected,
                                                       ExtractionResult& result) const {
  const FpRecord& row = item.row;
  // A file that has gone, cannot be read or is no longer the file the row was made for leaves the lists.
  if (!item.answer) {
    store_.ClearExists(row.md5);
    ++result.missing;
    if (!infoUrl_.empty()) result.checks.push_back({row.md5, row.path, FileCheck::Verdict::kMissing, {}, {}});
    return std::nullopt;
  }
  Reply reply = uploads.Take(item.answer);
  if (const std::optional<ExtractionEnd> end = EndOf(reply)) return end;
  if (!infoUrl_.empty()) {
    RecordCheck(row, std::move(reply), result);
    return std::nullopt;
  }
  if (reply.status == ReplyStatus::kBadAnswer) return std::nullopt;  // nothing to go by: the file keeps its state
  if (reply.status == ReplyStatus::kOk) {
    if (RecordInLibrary(store_, row.md5, reply, InvoiceOfAnswer(row.md5, RecordIdOfAnswer(reply.answer), reply.answer)))
      ++result.extracted;
    return std::nullopt;
  }
  // The service could not read the file as an invoice. A file extracted before keeps its data when it is
  // sent again by choice.
  if (selected && row.isLoad == 1) return std::nullopt;
  if (RecordInLibrary(store_, row.md5, reply, std::nullopt)) ++result.failed;
  return std::nullopt;
}

void LibraryExtraction::RecordCheck(const FpRecord& row, Reply reply, ExtractionResult& result) const {
  FileCheck check{row.md5, row.path, FileCheck::Verdict::kUnknown, reply.message, {}};
  const InvoiceIndex index(store_);
  if (reply.status == ReplyStatus::kOk) {
    // The answer names the new record; its invoice and check state come from the record itself.
    OpenFileCheck verified;
    verified.outcome = OpenFileCheck::Outcome::kAnswered;
    verified.digest = row.md5;
    verified.reply = std::move(reply);
    FetchCheckedInvoice(ServiceClient(), infoUrl_, token_, verified);
    if (verified.invoice) {
      check.verdict = verified.invoice->checkState == 1 ? FileCheck::Verdict::kAgrees : FileCheck::Verdict::kDisagrees;
      if (const std::optional<FpRecord> earlier = index.VerifiedCopyOf(*verified.invoice)) {
        check.verdict = FileCheck::Verdict::kCopy;
        check.copyOf = earlier->path;
      }
    } else {
      // The record could not be read back: the answer's message says how the verification went.
      check.verdict = check.message == kAgreesMessage ? FileCheck::Verdict::kAgrees : FileCheck::Verdict::kDisagrees;
    }
    if (RecordInLibrary(store_, row.md5, verified.reply, verified.invoice)) ++result.extracted;
  } else if (reply.status == ReplyStatus::kRefused) {
    const bool unknown = reply.answer.Code().value_or(0) == kCodeNotFound;
    check.verdict = unknown ? FileCheck::Verdict::kNotFound : FileCheck::Verdict::kRefused;
    if (RecordInLibrary(store_, row.md5, reply, std::nullopt)) ++result.failed;
  }
  result.checks.push_back(std::move(check));
}

// Items are taken one by one while fewer than kUploadsInFlight uploads are on their way (a new upload
// starts as soon as either answer arrives, its file read while both were on their way), and recorded in
// the order taken. Once the stop flag is set or an arrived answer ends the job nothing more is taken; what
// was taken is still recorded. The end is the first answer that ended the job in the order taken (an item
// taken before the stop comes before it), else the stop.
ExtractionResult LibraryExtraction::Run(int total, const NextRow& next, bool selected,
                                        const ItemProgress& progress) const {
  ExtractionResult result;
  result.total = total;
  // One connection for the job's reads and writes, its statements prepared once.
  const HeldStoreConnection held(store_.DbPath());
  UploadThreads uploads;
  std::deque<Taken> taken;  // not yet recorded, in the order taken
  std::optional<Ahead> ahead;
  std::optional<ExtractionEnd> end;
  bool stopped = false;
  bool exhausted = false;
  const auto readAhead = [&] {
    std::optional<FpRecord> row = next();
    if (row)
      ahead = ReadAhead(std::move(*row));
    else
      exhausted = true;
  };
  const auto recordFirst = [&] {
    const std::optional<ExtractionEnd> ended = Record(taken.front(), uploads, selected, result);
    taken.pop_front();
    if (ended && !end) end = ended;
  };
  for (;;) {
    const size_t seen = uploads.Arrivals();
    int onTheirWay = 0;
    bool ending = end.has_value();
    for (const Taken& item : taken) {
      if (!item.answer) continue;
      if (!uploads.Arrived(item.answer))
        ++onTheirWay;
      else if (EndOf(**item.answer))
        ending = true;
    }
    const bool taking = !ending && !stopped && !exhausted;
    if (taking && onTheirWay < kUploadsInFlight) {
      if (!ahead) readAhead();
      if (!ahead) continue;
      if (stop_ && stop_->load()) {
        stopped = true;
        continue;
      }
      ++result.current;
      if (progress) progress(result.current, result.total, ahead->row);
      taken.push_back(Begin(std::move(*ahead), uploads));
      ahead.reset();
      continue;
    }
    // With both uploads on their way (or nothing more to take), what has arrived is recorded meanwhile
    // and the next file is read.
    if (!taken.empty() && (!taken.front().answer || uploads.Arrived(taken.front().answer))) {
      recordFirst();
      continue;
    }
    if (!taking) break;
    if (!ahead) {
      readAhead();
      continue;
    }
    uploads.WaitPast(seen);
  }
  while (!taken.empty()) recordFirst();
  result.end = end ? *end : stopped ? ExtractionEnd::kStopped : ExtractionEnd::kDone;
  return result;
}

LibraryExtraction::ItemProgress LibraryExtraction::WithoutRow(const Progress& progress) {
  if (!progress) return nullptr;
  return [progress](int current, int total, const FpRecord&) { progress(current, total); };
}

ExtractionResult LibraryExtraction::ExtractSelected(const std::vector<std::string>& digests,
                                                    const Progress& progress) const {
  return RunSelected(digests, WithoutRow(progress));
}

ExtractionResult LibraryExtraction::VerifyEach(const NextDigest& nextDigest, int total,
                                               const ItemProgress& progress) const {
  const NextRow next = [&]() -> std::optional<FpRecord> {
    while (std::optional<std::string> digest = nextDigest()) {
      if (std::optional<FpRecord> row = store_.FindFile(*digest)) return row;
    }
    return std::nullopt;
  };
  return Run(total, next, true, progress);
}

ExtractionResult LibraryExtraction::RunSelected(const std::vector<std::string>& digests,
                                                const ItemProgress& progress) const {
  size_t at = 0;
  const NextRow next = [&]() -> std::optional<FpRecord> {
    while (at < digests.size()) {
      if (std::optional<FpRecord> row = store_.FindFile(digests[at++])) return row;
    }
    return std::nullopt;
  };
  return Run(int(digests.size()), next, true, progress);
}

ExtractionResult LibraryExtraction::ExtractPending(const Progress& progress) const {
  const int total = store_.CountPending();
  // Every file pending when the job began, a batch at a time; files added meanwhile wait for the next job.
  std::vector<FpRecord> batch;
  size_t at = 0;
  long long lastId = 0;
  int given = 0;
  const NextRow next = [&]() -> std::optional<FpRecord> {
    if (given >= total) return std::nullopt;
    if (at == batch.size()) {
      batch = store_.ListPendingAfter(lastId, kPendingBatch);
      at = 0;
      if (batch.empty()) return std::nullopt;
    }
    FpRecord row = std::move(batch[at++]);
    lastId = std::atoll(row.id.c_str());
    ++given;
    return row;
  };
  return Run(total, next, false, WithoutRow(progress));
}

}  // namespace quillet
