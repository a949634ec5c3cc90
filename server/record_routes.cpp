// The account's records: /fp/list pages through them with the records window's filters (with the count
// and sums of everything they select, and each record's earlier check of the same invoice), /fp/invoice
// verifies one again, /fp/setbx1 and /fp/setbx0 mark records reimbursed or not. Each account sees and
// changes only its own records; another account's id is treated as unknown.
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "invoice/invoice_text.h"
#include "server/check_records.h"
#include "server/form_body.h"
#include "server/invoice_check.h"
#include "server/invoice_upload.h"
#include "server/json_reply.h"
#include "server/local_time.h"
#include "server/paged_reply.h"
#include "server/record_store.h"
#include "server/routes.h"
#include "server/server_context.h"
#include "server/verify_and_record.h"

namespace quillet::server {
namespace {

constexpr int64_t kDefaultPageSize = 50;
constexpr size_t kMaxIdListBytes = 64 * 1024;
constexpr size_t kMaxIdBytes = 64;

// A record id: 1 to 18 decimal digits, nothing else.
std::optional<int64_t> ParseId(const std::string& text) { return ParseDigits(text, 18); }

// "12|15|31" exactly: ids joined by single vertical bars, nothing before, between or after.
std::optional<std::vector<int64_t>> ParseIdList(const std::string& text) {
  if (text.empty() || text.size() > kMaxIdListBytes) return std::nullopt;
  std::vector<int64_t> ids;
  size_t start = 0;
  while (true) {
    size_t bar = text.find('|', start);
    auto id = ParseId(text.substr(start, bar == std::string::npos ? std::string::npos : bar - start));
    if (!id) return std::nullopt;
    ids.push_back(*id);
    if (bar == std::string::npos) return ids;
    start = bar + 1;
  }
}

// "2025-12-1" or "2025-12-01" → "2025-12-01"; "" for an empty text; nullopt for anything else.
std::optional<std::string> ParseDay(const std::string& text) {
  if (text.empty()) return std::string();
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() > 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  if (y < 1900 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  char buf[16];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
  return std::string(buf);
}

// A flag filter: "-1" or absent for any, else 0 or 1 (cytpye also 2).
std::optional<int> ParseFlag(const httplib::Request& req, const char* key, int largest) {
  if (!req.has_param(key)) return -1;
  const std::string v = req.get_param_value(key);
  if (v.empty() || v == "-1") return -1;
  if (v.size() == 1 && v[0] >= '0' && v[0] - '0' <= largest) return v[0] - '0';
  return std::nullopt;
}

void WriteText(JsonWriter& w, const char* key, const std::string& text) {
  w.Key(key);
  WriteString(w, text);
}

void WriteAmount(JsonWriter& w, const char* key, const std::string& text) {
  std::string plain = NormalizeAmount(text);
  if (plain.empty()) return;
  w.Key(key);
  w.Double(std::atof(plain.c_str()));
}

// One row of the records window. Numbers travel as text: a fully digital invoice number has 20 digits.
void WriteListedRecord(JsonWriter& w, const ListedRecord& l) {
  const CheckRecord& r = l.record;
  const InvoiceData& d = r.invoice;
  w.StartObject();
  w.Key("id");
  w.Int64(r.id);
  w.Key("sfcy");
  w.Int(r.sfcy);
  w.Key("sfbx");
  w.Int(l.sfbx);
  w.Key("sfzf");
  w.Int(l.sfzf);
  w.Key("sfhc");
  w.Int(l.sfhc);
  WriteText(w, "sfcymessage", r.message);
  WriteText(w, "cytime", r.cytime);
  WriteText(w, "fpUseType", l.usetype);
  WriteText(w, "fpdm", r.fpdm);
  WriteText(w, "fphm", r.fphm);
  WriteText(w, "kprq", NormalizeDate(d.issueDate).empty() ? r.kprq : NormalizeDate(d.issueDate));
  WriteText(w, "xfmc", d.seller.name);
  WriteText(w, "xfsh", d.seller.taxNumber);
  WriteText(w, "gfmc", d.buyer.name);
  WriteText(w, "gfsh", d.buyer.taxNumber);
  WriteAmount(w, "je", d.amount);
  WriteAmount(w, "hjse", d.tax);
  WriteAmount(w, "jshjxx", d.total);
  WriteText(w, "slv", TaxRatesText(d));
  WriteText(w, "md5", l.file.md5);
  WriteText(w, "file", l.file.file);
  // A repeated invoice: the day it was first checked.
  w.Key("sfcf");
  w.Int(l.firstCheckDay.empty() ? 0 : 1);
  if (!l.firstCheckDay.empty()) WriteText(w, "cfrq", l.firstCheckDay);
  if (l.sfbx == 1) {
    WriteText(w, "bxrq", l.bxTime.substr(0, 10));
    w.Key("bxqr");
    w.Int(l.bxConfirmed ? 1 : 0);
  }
  w.EndObject();
}

void WriteCents(JsonWriter& w, const char* key, int64_t cents) {
  w.Key(key);
  w.Double(double(cents) / 100.0);
}

std::optional<RecordFilter> ReadFilter(const httplib::Request& req, httplib::Response& res) {
  RecordFilter f;
  std::pair<const char*, std::string*> days[] = {
      {"kprqstart", &f.kprqStart}, {"kprqend", &f.kprqEnd}, {"cyrqstart", &f.cyrqStart}, {"cyrqend", &f.cyrqEnd}};
  for (auto& [key, target] : days) {
    auto day = ParseDay(req.get_param_value(key));
    if (!day) {
      ReplyFailure(res, 400, kCodeBadRequest, std::string("日期不正确：") + key);
      return std::nullopt;
    }
    *target = *day;
  }
  std::pair<const char*, std::string*> texts[] = {{"xfmc", &f.xfmc}, {"gfmc", &f.gfmc}, {"fpdm", &f.fpdm},
                                                  {"fphm", &f.fphm}, {"gfsh", &f.gfsh}, {"xfsh", &f.xfsh}};
  for (auto& [key, target] : texts) *target = TrimBlanks(req.get_param_value(key));
  f.usetype = req.get_param_value("usetype");
  if (f.usetype == "-1") f.usetype.clear();
  std::tuple<const char*, int*, int> flags[] = {
      {"cytpye", &f.sfcy, 2}, {"sfbx", &f.sfbx, 1}, {"sfhc", &f.sfhc, 1}, {"sfzf", &f.sfzf, 1}};
  for (auto& [key, target, largest] : flags) {
    auto flag = ParseFlag(req, key, largest);
    if (!flag) {
      ReplyFailure(res, 400, kCodeBadRequest, std::string("参数不正确：") + key);
      return std::nullopt;
    }
    *target = *flag;
  }
  if (req.has_param("maxid")) {
    auto maxId = ParseId(req.get_param_value("maxid"));
    if (!maxId || *maxId < 1) {
      ReplyFailure(res, 400, kCodeBadRequest, "参数不正确：maxid");
      return std::nullopt;
    }
    f.maxId = *maxId;
  }
  return f;
}

void List(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyLoginError(res);
  auto filter = ReadFilter(req, res);
  if (!filter) return;
  auto paging = ReadPaging(req, res, kDefaultPageSize);
  if (!paging) return;
  // An export's pages leave the sums out (sum=0): it adds its rows itself.
  const bool totals = req.get_param_value("sum") != "0";
  auto page = ctx.records.List(account->id, *filter, paging->offset(), paging->size, totals);
  if (!page) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  ReplySuccess(res, "", [&](JsonWriter& w) {
    w.StartObject();
    w.Key("records");
    w.StartArray();
    for (const ListedRecord& l : page->records) WriteListedRecord(w, l);
    w.EndArray();
    WritePageMembers(w, *paging, page->total);
    if (page->totals) {
      w.Key("totals");
      w.StartObject();
      w.Key("count");
      w.Int64(page->totals->count);
      WriteCents(w, "je", page->totals->amountCents);
      WriteCents(w, "se", page->totals->taxCents);
      WriteCents(w, "jshj", page->totals->totalCents);
      w.EndObject();
    }
    w.EndObject();
  });
}

void Reverify(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyFailure(res, 401, kCodeUnauthorized, "登录已失效，请重新登录");
  // The body is the id as a bare JSON number; a quoted one is taken too.
  std::string text = TrimBlanks(req.body);
  if (text.size() >= 2 && text.front() == '"' && text.back() == '"') text = text.substr(1, text.size() - 2);
  auto id = text.size() <= kMaxIdBytes ? ParseId(text) : std::nullopt;
  if (!id) return ReplyFailure(res, 400, kCodeBadRequest, "请求格式不正确：需要记录编号");
  auto listed = ctx.records.ForAccount(account->id, *id);
  if (!listed) return ReplyFailure(res, 404, kCodeNotFound, "记录不存在");
  const CheckRecord& r = listed->record;
  Verification v;
  v.accountId = account->id;
  v.values = {r.fpdm, r.fphm, r.kprq, r.jym, r.kpje};
  v.recordId = *id;
  v.signatureFails = r.message == kSignatureInvalid;
  VerifyAndRecord(ctx, v, res);
}

std::string RefusalText(const MarkOutcome& o) {
  switch (o.result) {
    case MarkResult::kDone:
      return "";
    case MarkResult::kUnknown:
      return "记录不存在";
    case MarkResult::kAlreadyReimbursed:
      return o.day.empty() ? "该发票已标记报销" : "该发票已于 " + o.day + " 标记报销";
    case MarkResult::kNotVerified:
      return "未查验";
    case MarkResult::kDisagrees:
      return o.message.empty() ? "查验异常" : "查验异常：" + o.message;
    case MarkResult::kNotReimbursed:
      return "未标记报销";
  }
  return "";
}

// The body is the ids ("12|15|31"); confirm=1 in the query marks records whose check did not agree too.
void SetReimbursed(ServerContext& ctx, const httplib::Request& req, httplib::Response& res, bool reimbursed) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyFailure(res, 401, kCodeUnauthorized, "登录已失效，请重新登录");
  auto ids = ParseIdList(req.body);
  if (!ids) return ReplyFailure(res, 400, kCodeBadRequest, "请求格式不正确：需要以“|”分隔的记录编号");
  auto confirm = ParseFlag(req, "confirm", 1);
  if (!confirm) return ReplyFailure(res, 400, kCodeBadRequest, "参数不正确：confirm");
  auto outcomes = ctx.records.SetReimbursed(account->id, *ids, reimbursed, *confirm == 1, LocalTimeText(ctx.now()));
  if (!outcomes) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  int64_t done = 0, refused = 0;
  for (const MarkOutcome& o : *outcomes) (o.result == MarkResult::kDone ? done : refused)++;
  std::string message = "已将" + std::to_string(done) + "张发票标记为" + (reimbursed ? "已报销" : "未报销");
  if (refused) message += "，" + std::to_string(refused) + "张未标记";
  // `result` stays the count older clients read; `details` tells each record's outcome in request order.
  ReplySuccess(
      res, message, [&](JsonWriter& w) { w.Int64(done); },
      [&](JsonWriter& w) {
        w.Key("details");
        w.StartArray();
        for (const MarkOutcome& o : *outcomes) {
          w.StartObject();
          w.Key("id");
          w.Int64(o.id);
          w.Key("done");
          w.Bool(o.result == MarkResult::kDone);
          if (o.result != MarkResult::kDone) {
            WriteText(w, "reason", RefusalText(o));
            // Refused only for want of the user's word: asking again with confirm=1 marks it.
            w.Key("confirm");
            w.Bool(o.result == MarkResult::kNotVerified || o.result == MarkResult::kDisagrees);
          }
          w.EndObject();
        }
        w.EndArray();
      });
}

}  // namespace

void RegisterRecordRoutes(httplib::Server& server, ServerContext& ctx) {
  server.Get("/fp/list", [&ctx](const httplib::Request& req, httplib::Response& res) { List(ctx, req, res); });
  server.Post("/fp/invoice", [&ctx](const httplib::Request& req, httplib::Response& res) { Reverify(ctx, req, res); });
  server.Post("/fp/setbx1",
              [&ctx](const httplib::Request& req, httplib::Response& res) { SetReimbursed(ctx, req, res, true); });
  server.Post("/fp/setbx0",
              [&ctx](const httplib::Request& req, httplib::Response& res) { SetReimbursed(ctx, req, res, false); });
}

}  // namespace quillet::server
