// Uploaded invoice files: /fp/extractcheck reads the invoice from the file and verifies it as /fp/check
// does; /fp/extract reads it for the library and records it unverified. Each keeps the file once per
// digest, and only with the record it belongs to, and answers the record's id (an invoice the registry
// does not know is recorded and answered "查无此票"). An account without quota
// is refused before its file is read; a file that is no invoice is refused before any quota is taken.
// A file whose digital signature fails (changed after signing, or unreadable; an unsigned file is fine)
// is recorded 查验异常 "文件签名无效": what it says is not compared with the registry. Reading it was an
// extraction, so it costs one extraction on either route and no verification.
#include <cerrno>
#include <memory>
#include <optional>
#include <string>

#include "invoice/invoice_json.h"
#include "server/check_records.h"
#include "server/invoice_upload.h"
#include "server/json_reply.h"
#include "server/quota_reply.h"
#include "server/record_store.h"
#include "server/routes.h"
#include "server/secrets.h"
#include "server/server_context.h"
#include "server/storage_errors.h"
#include "server/verify_and_record.h"

namespace quillet::server {
namespace {

struct ReadUpload {
  Account account;
  InvoiceUpload upload;
  InvoiceData invoice;
  bool signatureFails = false;
};

bool QuotaLeft(const Account& a, QuotaKind kind) { return (kind == QuotaKind::Verification ? a.fpcyye : a.fptqye) > 0; }

// The caller, or nullopt after answering 401.
std::optional<Account> Caller(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) ReplyFailure(res, 401, kCodeUnauthorized, "登录已失效，请重新登录");
  return account;
}

void ReplyExtractionFailure(ServerContext& ctx, httplib::Response& res, const Extraction& read, int writeError) {
  if (writeError != 0) {
    NoteStorageError("upload scratch file in " + ctx.files.folder(), writeError);
    return ReplyServerError(res, 500, "服务器内部错误");
  }
  switch (read.status) {
    case ExtractionStatus::Read:
    case ExtractionStatus::Crashed:
    case ExtractionStatus::TimedOut:
      return ReplyFailure(res, 422, kCodeBadRequest, "文件解析出错：" + read.Reason());
    case ExtractionStatus::Busy:
      res.set_header("Retry-After", "5");
      return ReplyFailure(res, 503, kCodeTooMany, read.Reason());
    case ExtractionStatus::Failed:
      break;
  }
  ReplyServerError(res, 500, "服务器内部错误");
}

// The invoice in an upload of an account that has quota of `kind` left; nullopt after answering why
// not. Quota is looked at before the file is read: reading costs the service far more than a look-up.
std::optional<ReadUpload> ReadInvoice(ServerContext& ctx, Account account, InvoiceUpload upload, QuotaKind kind,
                                      httplib::Response& res) {
  if (!QuotaLeft(account, kind)) {
    ReplyQuotaRefusal(res, QuotaUse::NoneLeft, kind);
    return std::nullopt;
  }
  int writeError = 0;
  Extraction read = ExtractUploadedInvoice(ctx.files, ctx.extraction, upload, &writeError);
  if (read.status != ExtractionStatus::Read || !read.result.invoice) {
    ReplyExtractionFailure(ctx, res, read, writeError);
    return std::nullopt;
  }
  const bool fails = read.signature == SignatureVerdict::kChanged || read.signature == SignatureVerdict::kUnreadable;
  return ReadUpload{std::move(account), std::move(upload), std::move(*read.result.invoice), fails};
}

// The upload written beside its place among the stored files, kept once its record is committed.
std::unique_ptr<StagedFile> StageFile(ServerContext& ctx, const ReadUpload& u, httplib::Response& res) {
  int error = 0;
  auto staged = ctx.files.Stage(u.upload.bytes, u.upload.md5, u.upload.extension, &error);
  if (!staged) {
    NoteStorageError("stored file in " + ctx.files.folder(), error ? error : EIO);
    ReplyServerError(res, 500, "服务器内部错误");
  }
  return staged;
}

// A record of the upload's invoice as read from the file, not yet verified.
CheckRecord UnverifiedRecord(const ReadUpload& u, const std::string& key, int64_t now) {
  CheckRecord r = NewCheckRecord(u.account.id, CheckValuesOf(u.invoice), u.invoice, now);
  r.sfcy = u.signatureFails ? kCheckDisagrees : kCheckNotYet;
  r.message = u.signatureFails ? kSignatureInvalid : "未查验";
  r.fileKey = key;
  return r;
}

void ExtractCheck(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = Caller(ctx, req, res);
  if (!account) return;
  auto upload = ReadInvoiceUpload(req, res);
  if (!upload) return;
  auto u = ReadInvoice(ctx, *account, std::move(*upload), QuotaKind::Verification, res);
  if (!u) return;
  auto staged = StageFile(ctx, *u, res);
  if (!staged) return;
  Verification v;
  v.accountId = u->account.id;
  v.values = CheckValuesOf(u->invoice);
  // What the file says until the registry agrees with it.
  v.unverified = u->invoice;
  v.staged = staged.get();
  v.md5 = u->upload.md5;
  v.signatureFails = u->signatureFails;
  VerifyAndRecord(ctx, v, res);
}

void ReplyExtracted(httplib::Response& res, int64_t id, const std::string& file, const InvoiceData& invoice) {
  const std::string json = InvoiceToJson(invoice, false);
  ReplySuccess(res, "提取成功", [&](JsonWriter& w) {
    w.StartObject();
    w.Key("id");
    w.Int64(id);
    w.Key("file");
    WriteString(w, file);
    w.Key("invoice");
    w.RawValue(json.data(), json.size(), rapidjson::kObjectType);
    w.EndObject();
  });
}

void Extract(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = Caller(ctx, req, res);
  if (!account) return;
  auto upload = ReadInvoiceUpload(req, res);
  if (!upload) return;
  // The same file extracted again by the same account is answered from its record, free of charge and
  // without reading the file again.
  if (auto known = ctx.records.ForAccountAndFile(account->id, upload->md5))
    return ReplyExtracted(res, known->record.id, known->file.file, known->record.invoice);
  auto u = ReadInvoice(ctx, *account, std::move(*upload), QuotaKind::Extraction, res);
  if (!u) return;
  auto key = NewToken();
  if (!key) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  auto staged = StageFile(ctx, *u, res);
  if (!staged) return;
  const int64_t now = ctx.now();
  auto id =
      CommitRecord(ctx, UnverifiedRecord(*u, *key, now), staged.get(), u->upload.md5, QuotaKind::Extraction, now, res);
  if (!id) return;
  ReplyExtracted(res, *id, staged->servicePath(), u->invoice);
}

}  // namespace

void RegisterUploadRoutes(httplib::Server& server, ServerContext& ctx) {
  server.Post("/fp/extractcheck",
              [&ctx](const httplib::Request& req, httplib::Response& res) { ExtractCheck(ctx, req, res); });
  server.Post("/fp/extract", [&ctx](const httplib::Request& req, httplib::Response& res) { Extract(ctx, req, res); });
}

}  // namespace quillet::server
