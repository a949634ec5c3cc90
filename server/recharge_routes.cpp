// Recharge: the packages on sale, orders for them, an order's payment state and the account's orders (the
// paid ones, or all of them for a client that asks).
// Every route answers only the account of the request's access token, and only with that account's orders.
#include <cstdio>
#include <ctime>
#include <string>

#include "server/form_body.h"
#include "server/json_reply.h"
#include "server/local_time.h"
#include "server/paged_reply.h"
#include "server/payment_gateway.h"
#include "server/routes.h"
#include "server/secrets.h"
#include "server/server_context.h"

namespace quillet::server {
namespace {

constexpr int64_t kDefaultPageSize = 10;

// A non-negative decimal of at most nine digits, as the client writes amounts.
std::optional<int64_t> ParseCount(const std::string& text) { return ParseDigits(text, 9); }

// Local midnight of "2021-7-1" (or "2021-07-01"), in seconds since the epoch.
std::optional<int64_t> ParseDay(const std::string& text) {
  int y = 0, m = 0, d = 0;
  char tail = 0;
  if (text.size() > 10 || std::sscanf(text.c_str(), "%4d-%2d-%2d%c", &y, &m, &d, &tail) != 3) return std::nullopt;
  if (y < 1970 || y > 9999 || m < 1 || m > 12 || d < 1 || d > 31) return std::nullopt;
  std::tm tm{};
  tm.tm_year = y - 1900;
  tm.tm_mon = m - 1;
  tm.tm_mday = d;
  tm.tm_isdst = -1;
  std::time_t t = std::mktime(&tm);
  if (t == std::time_t(-1) || tm.tm_mday != d) return std::nullopt;  // 2021-2-30 rolls over: refused
  return int64_t(t);
}

// "20261215071700" + six random digits: sortable, unguessable enough to be no handle on others' orders.
std::optional<std::string> NewOrderNumber(int64_t now) {
  auto tail = NewNumericCode(6);
  if (!tail) return std::nullopt;
  return LocalTimeText(now, "%Y%m%d%H%M%S") + *tail;
}

void WriteOrderState(JsonWriter& w, const Order& o) {
  w.Key("outTradeNo");
  WriteString(w, o.outTradeNo);
  w.Key("createTime");
  WriteString(w, LocalTimeText(o.createdAt));
  w.Key("totalFee");
  w.Int64(o.totalFee);
  w.Key("paid");
  w.Bool(o.paid);
  w.Key("payTime");
  WriteString(w, o.paid ? LocalTimeText(o.paidAt) : "");
  // An order is paid or waits for its payment: nothing here closes one.
  w.Key("state");
  WriteString(w, o.paid ? "已支付" : "未支付");
}

void Packages(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (!AuthenticatedAccount(req, ctx)) return ReplyLoginError(res);
  // Packages that cannot be paid for are not offered.
  if (!ctx.payments) return ReplyFailure(res, 503, kCodeUnavailable, kPaymentsOffText);
  // The client reads each package under the names of its three buttons (the member is spelled "amont").
  static const char* const kSlots[] = {"198", "298", "598"};
  ReplySuccess(res, "", [&](JsonWriter& w) {
    w.StartObject();
    for (size_t i = 0; i < 3; ++i) {
      const Package& p = ctx.settings.packages[i];
      w.Key((std::string("amont") + kSlots[i]).c_str());
      WriteString(w, std::to_string(p.price));
      w.Key((std::string("numbercy") + kSlots[i]).c_str());
      WriteString(w, std::to_string(p.verifications));
      w.Key((std::string("number") + kSlots[i]).c_str());
      WriteString(w, std::to_string(p.extractions));
    }
    w.EndObject();
  });
}

void NewOrder(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyLoginError(res);
  if (!ctx.payments) return ReplyFailure(res, 503, kCodeUnavailable, kPaymentsOffText);
  auto price = ParseCount(req.get_param_value("Je"));
  const Package* package = nullptr;
  for (const Package& p : ctx.settings.packages) {
    if (price && p.price == *price) package = &p;
  }
  if (!package) return ReplyFailure(res, 400, kCodeBadRequest, "没有这个金额的充值套餐");
  Order order;
  order.accountId = account->id;
  order.totalFee = int64_t(package->price) * 100;
  order.verifications = package->verifications;
  order.extractions = package->extractions;
  order.createdAt = ctx.now();
  bool added = false;
  for (int attempt = 0; attempt < 3 && !added; ++attempt) {  // a taken number is drawn again
    auto number = NewOrderNumber(order.createdAt);
    if (!number) break;
    order.outTradeNo = *number;
    added = ctx.store.AddOrder(order);
  }
  if (!added) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  std::string url = ctx.payments->PaymentUrl(order, ctx.publicUrl);
  ReplySuccess(res, "订单已创建", [&](JsonWriter& w) {
    w.StartObject();
    w.Key("url");
    WriteString(w, url);
    WriteOrderState(w, order);
    w.EndObject();
  });
}

void OrderState(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyLoginError(res);
  auto order = ctx.store.OrderByNumber(req.get_param_value("outTradeNo"));
  // Another account's order is answered as if it did not exist.
  if (!order || order->accountId != account->id) return ReplyFailure(res, 404, kCodeNotFound, "订单不存在");
  ReplySuccess(res, "", [&](JsonWriter& w) {
    w.StartObject();
    WriteOrderState(w, *order);
    w.EndObject();
  });
}

void OrderList(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  auto account = AuthenticatedAccount(req, ctx);
  if (!account) return ReplyLoginError(res);
  int64_t from = 0, to = INT64_MAX;
  if (req.has_param("create_byStart") && !req.get_param_value("create_byStart").empty()) {
    auto day = ParseDay(req.get_param_value("create_byStart"));
    if (!day) return ReplyFailure(res, 400, kCodeBadRequest, "开始日期不正确");
    from = *day;
  }
  if (req.has_param("create_byEnd") && !req.get_param_value("create_byEnd").empty()) {
    auto day = ParseDay(req.get_param_value("create_byEnd"));
    if (!day) return ReplyFailure(res, 400, kCodeBadRequest, "结束日期不正确");
    to = *day + 86400;  // the end day is included
  }
  auto paging = ReadPaging(req, res, kDefaultPageSize);
  if (!paging) return;
  // Older clients list every record as a recharge made: unpaid orders only for a client that asks.
  const bool withUnpaid = req.get_param_value("includeUnpaid") == "1";
  auto page = ctx.store.Orders(account->id, from, to, paging->offset(), paging->size, withUnpaid);
  if (!page) return ReplyFailure(res, 500, kCodeInternal, "服务器内部错误");
  ReplySuccess(res, "", [&](JsonWriter& w) {
    w.StartObject();
    w.Key("records");
    w.StartArray();
    for (const Order& o : page->records) {
      w.StartObject();
      WriteOrderState(w, o);
      w.EndObject();
    }
    w.EndArray();
    WritePageMembers(w, *paging, page->total);
    w.EndObject();
  });
}

}  // namespace

void RegisterRechargeRoutes(httplib::Server& server, ServerContext& ctx) {
  server.Get("/cz/sfbz", [&ctx](const httplib::Request& req, httplib::Response& res) { Packages(ctx, req, res); });
  server.Get("/cz/orders", [&ctx](const httplib::Request& req, httplib::Response& res) { NewOrder(ctx, req, res); });
  server.Get("/cz/order", [&ctx](const httplib::Request& req, httplib::Response& res) { OrderState(ctx, req, res); });
  server.Get("/cz/list", [&ctx](const httplib::Request& req, httplib::Response& res) { OrderList(ctx, req, res); });
}

}  // namespace quillet::server
