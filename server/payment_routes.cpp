// The payment notification: a gateway confirms that an order was paid. It carries no access token; the
// gateway's signature is what makes it trusted, and the order's own amount must match what was paid.
#include <string>

#include "server/form_body.h"
#include "server/html_page.h"
#include "server/json_reply.h"
#include "server/payment_gateway.h"
#include "server/routes.h"
#include "server/server_context.h"

namespace quillet::server {
namespace {

constexpr size_t kMaxNoticeBytes = 4096;

// A browser confirming on the local payment page gets a page; a gateway gets the JSON envelope.
void Answer(const httplib::Request& req, httplib::Response& res, int status, int code, const std::string& message) {
  if (WantsHtml(req)) return ReplyHtml(res, status, "订单支付", "<p>" + HtmlEscape(message) + "</p>\n");
  if (status == 200) return ReplySuccess(res, message);
  ReplyFailure(res, status, code, message);
}

void Notify(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) {
  if (req.get_header_value("Content-Type").rfind("application/x-www-form-urlencoded", 0) != 0 ||
      req.body.size() > kMaxNoticeBytes) {
    return Answer(req, res, 400, kCodeBadRequest, "请求格式不正确");
  }
  if (!ctx.payments) return Answer(req, res, 503, kCodeUnavailable, kPaymentsOffText);
  auto form = ParseForm(req.body);
  auto notice = form ? ctx.payments->ReadNotice(*form) : std::nullopt;
  if (!notice) {
    ctx.log("payment notice refused: bad signature");
    return Answer(req, res, 403, kCodeForbidden, "签名不正确");
  }
  switch (ctx.store.MarkOrderPaid(notice->outTradeNo, notice->totalFee, ctx.now())) {
    case PaymentOutcome::Paid:
      ctx.log("order " + notice->outTradeNo + " paid");
      return Answer(req, res, 200, kCodeOk, "支付成功");
    case PaymentOutcome::AlreadyPaid:
      return Answer(req, res, 200, kCodeOk, "订单已支付");
    case PaymentOutcome::UnknownOrder:
      return Answer(req, res, 404, kCodeNotFound, "订单不存在");
    case PaymentOutcome::AmountMismatch:
      ctx.log("payment notice refused: amount differs from order " + notice->outTradeNo);
      return Answer(req, res, 409, kCodeConflict, "支付金额与订单不符");
    case PaymentOutcome::Failed:
      break;
  }
  Answer(req, res, 500, kCodeInternal, "服务器内部错误");
}

}  // namespace

void RegisterPaymentRoutes(httplib::Server& server, ServerContext& ctx) {
  server.Post(kPaymentNotifyPath,
              [&ctx](const httplib::Request& req, httplib::Response& res) { Notify(ctx, req, res); });
  if (ctx.payments) ctx.payments->RegisterPages(server, ctx);
}

}  // namespace quillet::server
