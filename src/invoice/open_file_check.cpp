/*
 * Carries one file from upload to library entry through a single OpenFileCheck that each step adds
 * to. CheckOpenFile sends the file and fills outcome, digest and reply; FetchCheckedInvoice
 * follows the new record's id to its invoice; RecordOpenFileCheck stores the lot. The fetch has to
 * come before the recording, or the library gets the answer without the invoice's data.
 */
#include "invoice/open_file_check.h"

#include "common/files.h"
#include "invoice/upload_record.h"
#include "invoice/verification_record.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet {

std::optional<int64_t> OpenFileCheck::RecordId() const {
  // The outcome comes first: for a file that was not sent, reply holds no answer to judge.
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
    // The bound is 6291456 / 3 * 4 + 4 = 8388612 base64 characters, the last four leaving room for
    // a padded group.
    check.outcome = record ? OpenFileCheck::Outcome::kTooLarge : OpenFileCheck::Outcome::kUnreadable;
    return check;
  }
  check.outcome = OpenFileCheck::Outcome::kAnswered;
  check.digest = record->md5;
  check.reply = PostJsonReply(client, extractCheckUrl, token, UploadRecordJson(*record), kExtractCheckTimeoutMs);
  return check;
}

void FetchCheckedInvoice(const ServiceClient& client, const std::string& infoUrl, const std::string& token,
                         OpenFileCheck& check) {
  const std::optional<int64_t> id = check.RecordId();
  if (!id) return;
  const Reply info = GetReply(client, WithQuery(infoUrl, {{"uuid", std::to_string(*id)}}), token);
  const rapidjson::Value* result = info.ok() ? info.answer.ResultObject() : nullptr;
  // The digest of the bytes sent ties the invoice to this file.
  if (result) check.invoice = LibraryCopyOf(check.digest, *id, ReadVerificationRecord(*result));
}

int LoadStateAfter(const OpenFileCheck& check) { return check.reply.ok() ? 1 : 2; }

void RecordOpenFileCheck(const LocalStore& store, const OpenFileCheck& check) {
  if (check.outcome == OpenFileCheck::Outcome::kAnswered)
    RecordInLibrary(store, check.digest, check.reply, check.invoice);
}

}  // namespace quillet
