#include "server/verify_and_record.h"

#include <cerrno>

#include "server/json_reply.h"
#include "server/local_time.h"
#include "server/quota_reply.h"
#include "server/secrets.h"
#include "server/storage_errors.h"

namespace quillet::server {
namespace {

void ReplyRecorded(httplib::Response& res, const std::string& message, int64_t id, std::optional<int> sfcy) {
  ReplySuccess(res, message, [&](JsonWriter& w) {
    if (!sfcy) {
      w.Int64(id);
      return;
    }
    w.StartObject();
    w.Key("id");
    w.Int64(id);
    w.Key("sfcy");
    w.Int(*sfcy);
    w.EndObject();
  });
}

}  // namespace

CheckRecord NewCheckRecord(int64_t accountId, const CheckRequestValues& values, const InvoiceData& invoice,
                           int64_t now) {
  CheckRecord r;
  r.accountId = accountId;
  r.fpdm = values.fpdm;
  r.fphm = values.fphm;
  r.kprq = values.kprq;
  r.jym = values.jym;
  r.kpje = values.kpje;
  r.cytime = LocalTimeText(now);
  r.invoice = invoice;
  return r;
}

std::optional<int64_t> CommitRecord(ServerContext& ctx, const CheckRecord& record, StagedFile* staged,
                                    const std::string& md5, QuotaKind kind, int64_t now, httplib::Response& res,
                                    const InvoiceMarks& marks) {
  const RecordFile file = staged ? RecordFile{md5, staged->servicePath()} : RecordFile{};
  AddOutcome added = ctx.records.AddWithQuota(record, file, kind, now, marks);
  if (ReplyQuotaRefusal(res, added.quota, kind)) return std::nullopt;
  if (staged && !staged->Keep())
    NoteStorageError("keeping " + file.file + " of record " + std::to_string(added.id), errno);
  return added.id;
}

void VerifyAndRecord(ServerContext& ctx, const Verification& v, httplib::Response& res) {
  const bool again = v.recordId != 0;
  // Values read from a file changed after signing prove nothing: they are not checked again.
  if (again && v.signatureFails) return ReplyFailure(res, 409, kCodeConflict, "文件签名无效，不能再次查验");
  std::optional<std::string> key;
  if (!again) {
    key = NewToken();
    if (!key) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  }
  const int64_t now = ctx.now();
  if (v.signatureFails) {
    // Reading the file was an extraction; nothing was verified.
    CheckRecord record = NewCheckRecord(v.accountId, v.values, v.unverified, now);
    record.sfcy = kCheckDisagrees;
    record.message = kSignatureInvalid;
    record.fileKey = *key;
    auto id = CommitRecord(ctx, record, v.staged, v.md5, QuotaKind::Extraction, now, res);
    if (id) ReplyRecorded(res, kSignatureInvalid, *id, std::nullopt);
    return;
  }
  auto found = ctx.registry.Find(v.values.fpdm, v.values.fphm);
  // An unknown invoice is recorded too: the look-up is paid for, and the record shows what for.
  const CheckOutcome outcome =
      found ? CompareWithRegistered(v.values, found->invoice) : CheckOutcome{false, std::string(kNotRegistered)};
  const int sfcy = outcome.agrees ? kCheckAgrees : kCheckDisagrees;
  int64_t id = v.recordId;
  if (again) {
    // A record that does not agree keeps the invoice it had: the registry's entry is shown only to a check
    // that agrees with it.
    const QuotaUse use = ctx.records.ReverifyWithQuota(v.accountId, id, sfcy, outcome.message, LocalTimeText(now),
                                                       outcome.agrees ? &*found : nullptr);
    if (ReplyQuotaRefusal(res, use, QuotaKind::Verification)) return;
  } else {
    // Only an agreeing check learns the registered invoice; any other keeps what it was given.
    CheckRecord record = NewCheckRecord(v.accountId, v.values, outcome.agrees ? found->invoice : v.unverified, now);
    record.sfcy = sfcy;
    record.message = outcome.message;
    record.fileKey = *key;
    auto added = CommitRecord(ctx, record, v.staged, v.md5, QuotaKind::Verification, now, res,
                              outcome.agrees ? found->marks : InvoiceMarks{});
    if (!added) return;
    id = *added;
  }
  if (!found) return ReplyFailure(res, 200, kCodeNotFound, kNotRegistered);
  ReplyRecorded(res, outcome.message + v.note, id, again ? std::optional<int>(sfcy) : std::nullopt);
}

}  // namespace quillet::server
