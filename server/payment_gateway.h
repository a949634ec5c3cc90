#pragma once
// Payment of recharge orders. The service asks a gateway where an order is paid (the address the client
// shows as a QR code) and lets it judge the notifications that confirm a payment; the order itself, its
// amount and the quotas it buys stay with the service. A real gateway plugs in here (ServiceServer takes
// it); the service ships only the local one below, for a demonstration on one machine and for tests.
#include <httplib.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "server/server_store.h"

namespace quillet::server {

struct ServerContext;

// What a notification says was paid.
struct PaymentNotice {
  std::string outTradeNo;
  int64_t totalFee = 0;  // fen
};

class PaymentGateway {
 public:
  virtual ~PaymentGateway() = default;
  // Where the order is paid. serviceUrl: the service's public address (for pages the service serves).
  virtual std::string PaymentUrl(const Order& order, const std::string& serviceUrl) const = 0;
  // The order and amount a notification (a decoded form) confirms, or nullopt when it is not signed by the
  // gateway. Does not look at the order itself.
  virtual std::optional<PaymentNotice> ReadNotice(const std::map<std::string, std::string>& form) const = 0;
  // Pages the gateway serves from the service itself; none by default.
  virtual void RegisterPages(httplib::Server& server, ServerContext& ctx) {
    (void)server;
    (void)ctx;
  }
};

// What the recharge routes answer when the service has no gateway.
inline constexpr const char* kPaymentsOffText = "在线支付未开通";

// The notification route every gateway posts to.
inline constexpr const char* kPaymentNotifyPath = "/pay/notify";

// Stands in for a payment provider: the order's payment page is a plain HTML page of the service whose
// "确认支付" button posts a notification signed with the shared secret, exactly as a provider would.
class LocalPaymentGateway : public PaymentGateway {
 public:
  explicit LocalPaymentGateway(std::string secret) : secret_(std::move(secret)) {}

  std::string PaymentUrl(const Order& order, const std::string& serviceUrl) const override;
  std::optional<PaymentNotice> ReadNotice(const std::map<std::string, std::string>& form) const override;
  void RegisterPages(httplib::Server& server, ServerContext& ctx) override;

  // The signature of a notification for that order and amount (form field "sign").
  std::string NoticeSignature(const std::string& outTradeNo, int64_t totalFee) const;

 private:
  std::string PageSignature(const std::string& outTradeNo) const;
  void ServePage(ServerContext& ctx, const httplib::Request& req, httplib::Response& res) const;

  std::string secret_;
};

}  // namespace quillet::server
