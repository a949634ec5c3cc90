#include "invoice/library_extraction.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdlib>
#include <utility>

#include "common/codecs.h"
#include "common/files.h"
#include "invoice/invoice_data.h"
#include "invoice/invoice_json.h"
#include "invoice/invoice_text.h"
#include "invoice/upload_record.h"
#include "library/invoice_index.h"
#include "service/reply.h"
#include "service/service_client.h"

namespace quillet {
namespace {

constexpr int64_t kCodeQuotaUsedUp = 8001;
constexpr int64_t kCodeUnauthorized = 401;
constexpr int64_t kCodeTooMany = 429;
constexpr int64_t kCodeInternal = 500;
// Rows read from the store at a time by the pending job.
constexpr int kPendingBatch = 100;

// The invoice data of a successful answer: result.invoice, as the service writes it.
std::optional<InvoiceData> InvoiceOfAnswer(const Answer& answer) {
  const rapidjson::Value* result = answer.ResultObject();
  const rapidjson::Value* invoice = result ? ObjectMember(*result, "invoice") : nullptr;
  if (!invoice) return std::nullopt;
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  invoice->Accept(writer);
  return InvoiceFromJson(std::string(buffer.GetString(), buffer.GetSize()));
}

int64_t RecordIdOfAnswer(const Answer& answer) {
  const rapidjson::Value* result = answer.ResultObject();
  if (result) return Int64Member(*result, "id").value_or(0);
  return answer.Result() && answer.Result()->IsInt64() ? answer.Result()->GetInt64() : 0;
}

}  // namespace

ExtractedInvoice ExtractedInvoiceOf(const std::string& md5, int64_t recordId, const InvoiceData& data) {
  ExtractedInvoice e;
  e.md5 = md5;
  e.recordId = recordId;
  e.kind = data.kind;
  e.code = data.code;
  e.number = data.number;
  e.issueDate = data.issueDate;
  e.sellerName = data.seller.name;
  e.sellerTaxNumber = data.seller.taxNumber;
  e.buyerName = data.buyer.name;
  e.buyerTaxNumber = data.buyer.taxNumber;
  e.amount = NormalizeAmount(data.amount);
  e.tax = NormalizeAmount(data.tax);
  e.total = NormalizeAmount(data.total);
  return e;
}

LibraryExtraction::LibraryExtraction(LocalStore store, std::string extractUrl, std::string token,
                                     const std::atomic<bool>* stop)
    : store_(std::move(store)), url_(std::move(extractUrl)), token_(std::move(token)), stop_(stop) {}

LibraryExtraction::Next LibraryExtraction::ExtractOne(const FpRecord& row, bool selected,
                                                      ExtractionResult& result) const {
  const std::string path = Utf8ToAnsi(row.path);
  const uint64_t size = FileSize(path);
  std::optional<UploadRecord> upload;
  if (size >= kMinUploadBytes && size <= kMaxUploadBytes) upload = UploadRecordOfFile(path);
  // A file that has gone, cannot be read or is no longer the file the row was made for leaves the lists.
  if (!upload || upload->md5 != row.md5) {
    store_.ClearExists(row.md5);
    ++result.missing;
    return Next::kGoOn;
  }
  upload->filetype = row.fileType;
  // The request is not cut short by the stop flag: a file whose upload has begun is finished and recorded.
  const Reply reply = PostJsonReply(ServiceClient(), url_, token_, UploadRecordJson(*upload), kExtractTimeoutMs);
  const int64_t code = reply.answer.Code().value_or(0);
  switch (reply.status) {
    case ReplyStatus::kOk: {
      const std::optional<InvoiceData> data = InvoiceOfAnswer(reply.answer);
      const bool recorded =
          data
              ? InvoiceIndex(store_).RecordExtracted(ExtractedInvoiceOf(row.md5, RecordIdOfAnswer(reply.answer), *data))
              : store_.SetLoadState(row.md5, 1);
      if (recorded) ++result.extracted;
      return Next::kGoOn;
    }
    case ReplyStatus::kNoAnswer:
      result.end = ExtractionEnd::kNoAnswer;
      return Next::kEndJob;
    case ReplyStatus::kLoginExpired:
      result.end = ExtractionEnd::kLoginExpired;
      return Next::kEndJob;
    case ReplyStatus::kBadAnswer:
      return Next::kGoOn;  // nothing to go by: the file keeps its state
    case ReplyStatus::kRefused:
      break;
  }
  // Refusals that say nothing about the file end the job and leave the file as it was: no quota left,
  // a token the service no longer takes, the service's own trouble.
  if (code == kCodeQuotaUsedUp) {
    result.end = ExtractionEnd::kQuotaUsedUp;
    return Next::kEndJob;
  }
  if (code == kCodeUnauthorized) {
    result.end = ExtractionEnd::kLoginExpired;
    return Next::kEndJob;
  }
  if (code == kCodeInternal || code == kCodeTooMany) {
    result.end = ExtractionEnd::kNoAnswer;
    return Next::kEndJob;
  }
  // The service could not read the file as an invoice. A file extracted before keeps its data when it is
  // sent again by choice.
  if (selected && row.isLoad == 1) return Next::kGoOn;
  if (InvoiceIndex(store_).RecordFailed(row.md5, reply.message)) ++result.failed;
  return Next::kGoOn;
}

ExtractionResult LibraryExtraction::ExtractSelected(const std::vector<std::string>& digests,
                                                    const Progress& progress) const {
  ExtractionResult result;
  result.total = int(digests.size());
  for (const std::string& digest : digests) {
    std::optional<FpRecord> row = store_.FindFile(digest);
    if (!row) continue;
    if (stop_ && stop_->load()) {
      result.end = ExtractionEnd::kStopped;
      return result;
    }
    ++result.current;
    if (progress) progress(result.current, result.total);
    if (ExtractOne(*row, true, result) == Next::kEndJob) return result;
  }
  return result;
}

ExtractionResult LibraryExtraction::ExtractPending(const Progress& progress) const {
  ExtractionResult result;
  result.total = store_.CountPending();
  long long lastId = 0;
  // Every file pending when the job began, a batch at a time; files added meanwhile wait for the next job.
  while (result.current < result.total) {
    const std::vector<FpRecord> rows = store_.ListPendingAfter(lastId, kPendingBatch);
    if (rows.empty()) break;
    for (const FpRecord& row : rows) {
      if (result.current >= result.total) break;
      if (stop_ && stop_->load()) {
        result.end = ExtractionEnd::kStopped;
        return result;
      }
      lastId = std::atoll(row.id.c_str());
      ++result.current;
      if (progress) progress(result.current, result.total);
      if (ExtractOne(row, false, result) == Next::kEndJob) return result;
    }
  }
  return result;
}

}  // namespace quillet
