// Uploaded invoice files: /fp/extractcheck reads the invoice from the file and verifies it as /fp/check
// does; /fp/extract reads it for the library and records it unverified. Each keeps the file once per
// digest and answers the record's id. A file that is no invoice is refused before any quota is taken.
#include <optional>
#include <string>

#include "invoice/invoice_json.h"
#include "server/invoice_upload.h"
#include "server/json_reply.h"
#include "server/quota_reply.h"
#include "server/record_store.h"
#include "server/routes.h"
#include "server/secrets.h"
#include "server/server_context.h"

namespace quillet::server {
namespace {

struct ReadUpload {
  Account account;
  InvoiceUpload upload;
  InvoiceData invoice;
  RecordFile file;
};

// Everything both routes do before they record: the caller, the upload, the invoice in it and the file
// kept. nullopt after answering why not.
std::optional<ReadUpload> TakeUpload(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) {
    ReplyFailure(res, 401, kCodeUnauthorized, "登录已失效，请重新登录");
    return std::nullopt;
  }
  auto upload = ReadInvoiceUpload(req, res);
  if (!upload) return std::nullopt;
  InvoiceReadResult read = ExtractUploadedInvoice(ctx.files, *upload);
  if (!read.invoice) {
    ReplyFailure(res, 422, kCodeBadRequest, "文件解析出错：" + read.error);
    return std::nullopt;
  }
  auto path = ctx.files.Store(upload->bytes, upload->md5, upload->extension);
  if (!path) {
    ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
    return std::nullopt;
  }
  RecordFile file{upload->md5, *path};
  return ReadUpload{*account, std::move(*upload), std::move(*read.invoice), std::move(file)};
}

CheckRecord RecordOf(const ReadUpload& u, const CheckRequestValues& values, int64_t now) {
  CheckRecord r;
  r.accountId = u.account.id;
  r.fpdm = values.fpdm;
  r.fphm = values.fphm;
  r.kprq = values.kprq;
  r.jym = values.jym;
  r.kpje = values.kpje;
  r.cytime = RecordTimeText(now);
  r.invoice = u.invoice;
  return r;
}

void ExtractCheck(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto u = TakeUpload(ctx, req, res);
  if (!u) return;
  CheckRequestValues values = CheckValuesOf(u->invoice);
  auto found = ctx.registry.Find(values.fpdm, values.fphm);
  auto key = NewToken();
  if (!key) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  const int64_t now = ctx.now();
  if (!found) {
    // As /fp/check: the look-up was made, so it counts, but there is nothing to record.
    if (ReplyQuotaRefusal(res, ctx.records.UseQuota(u->account.id, QuotaKind::Verification), QuotaKind::Verification))
      return;
    return ReplyFailure(res, 200, kCodeNotFound, "查无此票");
  }
  CheckOutcome outcome = CompareWithRegistered(values, found->invoice);
  CheckRecord record = RecordOf(*u, values, now);
  record.sfcy = outcome.agrees ? kCheckAgrees : kCheckDisagrees;
  record.message = outcome.message;
  record.invoice = found->invoice;  // what the registry says, as /fp/check keeps it
  record.fileKey = *key;
  AddOutcome added = ctx.records.AddWithQuota(record, u->file, QuotaKind::Verification, now);
  if (ReplyQuotaRefusal(res, added.quota, QuotaKind::Verification)) return;
  ReplySuccess(res, outcome.message, [&](JsonWriter& w) { w.Int64(added.id); });
}

void Extract(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto u = TakeUpload(ctx, req, res);
  if (!u) return;
  const int64_t now = ctx.now();
  // The same file extracted again by the same account is answered from its record, free of charge.
  auto known = ctx.records.ForAccountAndFile(u->account.id, u->file.md5);
  int64_t id = known ? known->record.id : 0;
  if (!known) {
    auto key = NewToken();
    if (!key) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
    CheckRecord record = RecordOf(*u, CheckValuesOf(u->invoice), now);
    record.sfcy = kCheckNotYet;
    record.message = "未查验";
    record.fileKey = *key;
    AddOutcome added = ctx.records.AddWithQuota(record, u->file, QuotaKind::Extraction, now);
    if (ReplyQuotaRefusal(res, added.quota, QuotaKind::Extraction)) return;
    id = added.id;
  }
  const std::string invoice = InvoiceToJson(u->invoice, false);
  ReplySuccess(res, "提取成功", [&](JsonWriter& w) {
    w.StartObject();
    w.Key("id");
    w.Int64(id);
    w.Key("file");
    WriteString(w, u->file.file);
    w.Key("invoice");
    w.RawValue(invoice.data(), invoice.size(), rapidjson::kObjectType);
    w.EndObject();
  });
}

}  // namespace

void RegisterUploadRoutes(httplib::Server& server, ServerContext& ctx) {
  server.Post("/fp/extractcheck",
              [&ctx](const httplib::Request& req, httplib::Response& res) { ExtractCheck(ctx, req, res); });
  server.Post("/fp/extract", [&ctx](const httplib::Request& req, httplib::Response& res) { Extract(ctx, req, res); });
}

}  // namespace quillet::server
