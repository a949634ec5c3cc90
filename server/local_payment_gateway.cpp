#include <string>

#include "server/form_body.h"
#include "server/html_page.h"
#include "server/payment_gateway.h"
#include "server/secrets.h"
#include "server/server_context.h"

namespace quillet::server {
namespace {

constexpr const char* kPagePath = "/pay/local";

std::string Field(const std::map<std::string, std::string>& form, const char* name) {
  auto it = form.find(name);
  return it == form.end() ? std::string() : it->second;
}

// A fee in fen as the notification writes it: decimal digits, no sign, no leading zero.
std::optional<int64_t> ParseFee(const std::string& text) {
  if (text.size() > 1 && text[0] == '0') return std::nullopt;
  return ParseDigits(text, 15);
}

}  // namespace

std::string LocalPaymentGateway::NoticeSignature(const std::string& outTradeNo, int64_t totalFee) const {
  return HmacSha256Hex(secret_, "out_trade_no=" + outTradeNo + "&total_fee=" + std::to_string(totalFee));
}

// Pages are signed apart from notifications, so a page address never confirms a payment by itself.
std::string LocalPaymentGateway::PageSignature(const std::string& outTradeNo) const {
  return HmacSha256Hex(secret_, "page&out_trade_no=" + outTradeNo);
}

std::string LocalPaymentGateway::PaymentUrl(const Order& order, const std::string& serviceUrl) const {
  // Order numbers are digits only, so they need no escaping in the query.
  return serviceUrl + kPagePath + "?out_trade_no=" + order.outTradeNo + "&sign=" + PageSignature(order.outTradeNo);
}

std::optional<PaymentNotice> LocalPaymentGateway::ReadNotice(const std::map<std::string, std::string>& form) const {
  std::string number = Field(form, "out_trade_no");
  std::string sign = Field(form, "sign");
  auto fee = ParseFee(Field(form, "total_fee"));
  if (secret_.empty() || number.empty() || sign.empty() || !fee) return std::nullopt;
  std::string expected = NoticeSignature(number, *fee);
  if (expected.empty() || !SameSecret(sign, expected)) return std::nullopt;
  return PaymentNotice{number, *fee};
}

void LocalPaymentGateway::RegisterPages(httplib::Server& server, ServerContext& ctx) {
  server.Get(kPagePath,
             [this, &ctx](const httplib::Request& req, httplib::Response& res) { ServePage(ctx, req, res); });
}

void LocalPaymentGateway::ServePage(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) const {
  std::string number = req.get_param_value("out_trade_no");
  std::string sign = req.get_param_value("sign");
  std::optional<Order> order;
  if (!number.empty() && SameSecret(sign, PageSignature(number))) order = ctx.store.OrderByNumber(number);
  if (!order) {
    ReplyHtml(res, 404, "订单支付", "<p>订单不存在或链接无效。</p>");
    return;
  }
  std::string body = "<table>\n<tr><th>订单号</th><td>" + HtmlEscape(order->outTradeNo) + "</td></tr>\n" +
                     "<tr><th>金额</th><td>¥" + YuanText(order->totalFee) + "</td></tr>\n" +
                     "<tr><th>内容</th><td>查验 " + std::to_string(order->verifications) + " 次，提取 " +
                     std::to_string(order->extractions) + " 次</td></tr>\n</table>\n";
  if (order->paid) {
    body += "<p class=\"done\">该订单已支付。</p>\n";
  } else {
    body += std::string("<form method=\"post\" action=\"") + kPaymentNotifyPath + "\">\n" +
            "<input type=\"hidden\" name=\"out_trade_no\" value=\"" + HtmlEscape(order->outTradeNo) + "\">\n" +
            "<input type=\"hidden\" name=\"total_fee\" value=\"" + std::to_string(order->totalFee) + "\">\n" +
            "<input type=\"hidden\" name=\"sign\" value=\"" + NoticeSignature(order->outTradeNo, order->totalFee) +
            "\">\n<button type=\"submit\">确认支付</button>\n</form>\n" +
            "<p class=\"note\">本地支付网关：确认即视为已付款，仅用于开发和测试。</p>\n";
  }
  ReplyHtml(res, 200, "订单支付", body);
}

}  // namespace quillet::server
