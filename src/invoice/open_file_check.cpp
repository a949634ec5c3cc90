#include "invoice/open_file_check.h"

#include "common/files.h"
#include "invoice/invoice_text.h"
#include "invoice/record_list.h"
#include "invoice/upload_record.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet {

std::optional<int64_t> OpenFileCheck::RecordId() const {
  if (outcome != Outcome::kAnswered || !reply.ok()) return std::nullopt;
  const rapidjson::Value* result = reply.answer.Result();
  if (!result || !result->IsInt64()) return std::nullopt;
  return result->GetInt64();
}

OpenFileCheck CheckOpenFile(const ServiceClient& client, const std::string& extractCheckUrl, const std::string& token,
                            const std::string& path) {
  OpenFileCheck check;
  if (FileSize(path) > kMaxOpenFileUploadBytes) {
    check.outcome = OpenFileCheck::Outcome::kTooLarge;
    return check;
  }
  std::optional<UploadRecord> record = UploadRecordOfFile(path);
  // Read once more than the size check: a file that grew meanwhile is still bounded.
  if (!record || record->base64.size() > kMaxOpenFileUploadBytes / 3 * 4 + 4) {
    check.outcome = record ? OpenFileCheck::Outcome::kTooLarge : OpenFileCheck::Outcome::kUnreadable;
    return check;
  }
  check.outcome = OpenFileCheck::Outcome::kAnswered;
  check.digest = record->md5;
  check.reply = PostJsonReply(client, extractCheckUrl, token, UploadRecordJson(*record), kExtractCheckTimeoutMs);
  return check;
}

namespace {

std::string TextOf(const rapidjson::Value& result, const char* name) { return StringMember(result, name).value_or(""); }

// The record gives amounts as numbers.
std::string AmountOf(const rapidjson::Value& result, const char* name) {
  if (std::optional<std::string> text = StringMember(result, name)) return NormalizeAmount(*text);
  return AmountText(DoubleMember(result, name));
}

}  // namespace

std::optional<ExtractedInvoice> ExtractedInvoiceOfRecord(const std::string& md5, int64_t recordId,
                                                         const rapidjson::Value& result) {
  const std::string number = StringOrIntegerMember(result, "fphm");
  if (number.empty()) return std::nullopt;
  ExtractedInvoice e;
  e.md5 = md5;
  e.recordId = recordId;
  e.kind = TextOf(result, "fpUseType");
  e.code = TextOf(result, "fpdm");
  e.number = number;
  e.issueDate = NormalizeDate(TextOf(result, "kprq"));
  e.sellerName = TextOf(result, "xfmc");
  e.sellerTaxNumber = TextOf(result, "xfsh");
  e.buyerName = TextOf(result, "gfmc");
  e.buyerTaxNumber = TextOf(result, "gfsh");
  e.amount = AmountOf(result, "je");
  e.tax = AmountOf(result, "se");
  e.total = AmountOf(result, "jshjxx");
  e.checkState = int(Int64Member(result, "sfcy").value_or(0));
  return e;
}

void FetchCheckedInvoice(const ServiceClient& client, const std::string& infoUrl, const std::string& token,
                         OpenFileCheck& check) {
  const std::optional<int64_t> id = check.RecordId();
  if (!id) return;
  const Reply info = GetReply(client, WithQuery(infoUrl, {{"uuid", std::to_string(*id)}}), token);
  const rapidjson::Value* result = info.ok() ? info.answer.ResultObject() : nullptr;
  if (result) check.invoice = ExtractedInvoiceOfRecord(check.digest, *id, *result);
}

int LoadStateAfter(const OpenFileCheck& check) { return check.reply.ok() ? 1 : 2; }

void RecordOpenFileCheck(const LocalStore& store, const OpenFileCheck& check) {
  if (check.outcome != OpenFileCheck::Outcome::kAnswered || check.reply.status == ReplyStatus::kNoAnswer) return;
  if (!check.invoice || !InvoiceIndex(store).RecordExtracted(*check.invoice))
    store.SetLoadState(check.digest, LoadStateAfter(check));
}

}  // namespace quillet
