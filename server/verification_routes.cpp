// Verification: /fp/check looks an invoice up in the registry and records the outcome for the account;
// /fp/info answers one of the account's records in full; /fp/file/<key> is a record's result page.
#include <rapidjson/document.h>

#include <optional>
#include <string>

#include "common/json_text.h"
#include "invoice/code_rules.h"
#include "invoice/invoice_json.h"
#include "invoice/invoice_region.h"
#include "invoice/invoice_text.h"
#include "server/form_body.h"
#include "server/html_page.h"
#include "server/invoice_check.h"
#include "server/json_reply.h"
#include "server/routes.h"
#include "server/secrets.h"
#include "server/server_context.h"
#include "server/verify_and_record.h"

namespace quillet::server {
namespace {

// The limit is inclusive: a body of 4096 bytes is still parsed, one of 4097 is answered 413.
constexpr size_t kMaxCheckBytes = 4 * 1024;
// Info builds a record's address from this prefix and its file key, so it must stay in step with
// the pattern registered for ResultPage.
constexpr const char* kFilePath = "/fp/file/";

// Needs `doc` to be an object, as FindMember does. A member of another type counts as missing:
// {"fphm": 123} gives nullopt, {"fphm": "123"} gives the text. An empty string is present and is
// returned as such.
std::optional<std::string> StringMember(const rapidjson::Document& doc, const char* key) {
  auto it = doc.FindMember(key);
  if (it == doc.MemberEnd() || !it->value.IsString()) return std::nullopt;
  return std::string(it->value.GetString(), it->value.GetStringLength());
}

// The request's five values, or nullopt after answering why they are unusable.
std::optional<CheckRequestValues> ReadCheckRequest(const httplib::Request& req, httplib::Response& res) {
  // Size comes before parsing, so an oversized body costs no parse.
  if (req.body.size() > kMaxCheckBytes) {
    ReplyFailure(res, 413, kCodeBadRequest, "请求内容过长");
    return std::nullopt;
  }
  rapidjson::Document doc;
  if (!ParseJsonText(doc, req.body) || !doc.IsObject()) {
    ReplyFailure(res, 400, kCodeBadRequest, "请求格式不正确：需要 JSON 对象");
    return std::nullopt;
  }
  CheckRequestValues v;
  // Each key is paired with the member of `v` it fills. The order decides which parameter is named
  // when several are missing: without fphm and jym, the answer names fphm.
  std::pair<const char*, std::string*> fields[] = {
      {"fpdm", &v.fpdm}, {"fphm", &v.fphm}, {"kprq", &v.kprq}, {"jym", &v.jym}, {"kpje", &v.kpje}};
  for (auto& [key, target] : fields) {
    auto value = StringMember(doc, key);
    if (!value) {
      ReplyFailure(res, 400, kCodeBadRequest, std::string("缺少参数 ") + key);
      return std::nullopt;
    }
    *target = *value;
  }
  if (!IsValidCodeAndNumber(v.fpdm, v.fphm)) {
    ReplyFailure(res, 400, kCodeBadRequest, "发票代码或发票号码不正确");
    return std::nullopt;
  }
  // The normalized date only serves as a test here; `v.kprq` goes on as it was typed.
  if (NormalizeDate(v.kprq).empty()) {
    ReplyFailure(res, 400, kCodeBadRequest, "开票日期不正确");
    return std::nullopt;
  }
  return v;
}

// Login, then request, then the look-up of earlier checks: each step answers its own failure and
// ends the handler, so quota is touched only in VerifyAndRecord, with usable values.
void Check(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyFailure(res, 401, kCodeUnauthorized, "登录已失效，请重新登录");
  auto request = ReadCheckRequest(req, res);
  if (!request) return;
  // Checked before by this account: the answer says so, as the records list does.
  auto firstDay = ctx.records.FirstCheckDay(account->id, request->fpdm, request->fphm);
  // nullopt is a failed look-up; an account's first check of this invoice gives an empty day
  // instead.
  if (!firstDay) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  // `recordId` stays 0 and `staged` null, so VerifyAndRecord adds a new record without a file.
  Verification v;
  v.accountId = account->id;
  v.values = *request;
  v.unverified = TypedInvoice(*request);
  if (!firstDay->empty()) v.note = "；此发票已于 " + *firstDay + " 查验过";
  VerifyAndRecord(ctx, v, res);
}

void WriteText(JsonWriter& w, const char* key, const std::string& text) {
  w.Key(key);
  WriteString(w, text);
}

void WriteRecord(JsonWriter& w, const ListedRecord& listed, const std::string& fileUrl) {
  const CheckRecord& r = listed.record;
  w.StartObject();
  w.Key("id");
  w.Int64(r.id);
  WriteText(w, "dq", InvoiceRegion(r.fpdm, r.fphm));
  const std::string useType = RecordUseType(r.fpdm, r.fphm, r.invoice.kind);
  // A use type stored with the record wins over the one worked out from code, number and kind.
  WriteText(w, "fpUseType", listed.usetype.empty() ? useType : listed.usetype);
  w.Key("sfcy");
  w.Int(r.sfcy);
  w.Key("sfzf");
  w.Int(listed.sfzf);
  w.Key("sfhc");
  w.Int(listed.sfhc);
  WriteText(w, "cytime", r.cytime);
  WriteText(w, "sfcymessage", r.message);
  WriteText(w, "cyFile", fileUrl);
  w.Key("sfbx");
  w.Int(listed.sfbx);
  // The first ten characters are the day: "2024-03-05 14:20:00" gives "2024-03-05". The member is
  // left out unless sfbx is 1.
  if (listed.sfbx == 1) WriteText(w, "bxrq", listed.bxTime.substr(0, 10));
  if (!listed.firstCheckDay.empty()) WriteText(w, "cfrq", listed.firstCheckDay);
  // Adds the invoice's members to the object still open here, beside the record's own, so a key
  // added above must not clash with one of them.
  WriteInvoiceMembers(w, r.invoice, InvoiceJsonForm::kRecord);
  w.EndObject();
}

// A record id: 1 to 18 decimal digits, nothing else.
std::optional<int64_t> RecordId(const std::string& text) { return ParseDigits(text, 18); }

void Info(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyLoginError(res);
  auto id = RecordId(req.get_param_value("uuid"));
  // Another account's record is answered like a missing one.
  auto record = id ? ctx.records.ForAccount(account->id, *id) : std::nullopt;
  // A malformed uuid ends here too, since no look-up is made without an id.
  if (!record) return ReplyFailure(res, 404, kCodeNotFound, "记录不存在");
  std::string fileUrl = ctx.publicUrl + kFilePath + record->record.fileKey;
  ReplySuccess(res, "", [&](JsonWriter& w) { WriteRecord(w, *record, fileUrl); });
}

// No login is asked for: the file key alone finds the record, whichever account it belongs to.
void ResultPage(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto record = ctx.checks.ByFileKey(req.matches.size() > 1 ? req.matches[1].str() : "");
  if (!record) return ReplyHtml(res, 404, "查验结果", "<p>没有这条查验记录。</p>");
  const InvoiceData& d = record->invoice;
  // Any sfcy other than agreeing or not yet checked is shown as 查验异常.
  std::string body = "<p><b>" +
                     HtmlEscape(record->sfcy == kCheckAgrees   ? "查验无误"
                                : record->sfcy == kCheckNotYet ? "未查验"
                                                               : "查验异常") +
                     "</b> " + HtmlEscape(record->message) + "</p><table>";
  std::pair<const char*, std::string> rows[] = {
      {"发票代码", d.code},
      {"发票号码", d.number},
      {"开票日期", d.issueDate},
      {"购买方", d.buyer.name},
      {"购买方税号", d.buyer.taxNumber},
      {"销售方", d.seller.name},
      {"销售方税号", d.seller.taxNumber},
      {"金额", d.amount},
      {"税额", d.tax},
      {"价税合计", d.total},
      {"查验时间", record->cytime},
  };
  // Values come from typed requests, uploaded files or the registry, so each is escaped before it
  // enters the markup.
  for (const auto& [name, value] : rows)
    body += "<tr><th>" + HtmlEscape(name) + "</th><td>" + HtmlEscape(value) + "</td></tr>";
  body += "</table>";
  ReplyHtml(res, 200, "查验结果", body);
}

}  // namespace

// The handlers hold `ctx` by reference, so it must outlive the server.
void RegisterVerificationRoutes(httplib::Server& server, ServerContext& ctx) {
  server.Post("/fp/check", [&ctx](const httplib::Request& req, httplib::Response& res) { Check(ctx, req, res); });
  server.Get("/fp/info", [&ctx](const httplib::Request& req, httplib::Response& res) { Info(ctx, req, res); });
  // The group is the file key that ResultPage reads as matches[1]. Keys must keep to these
  // characters and to 16 to 128 of them, or their pages are not reached.
  server.Get(R"(/fp/file/([A-Za-z0-9_-]{16,128}))",
             [&ctx](const httplib::Request& req, httplib::Response& res) { ResultPage(ctx, req, res); });
}

}  // namespace quillet::server
