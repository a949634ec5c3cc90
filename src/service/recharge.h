#pragma once
// Recharge through the service: the packages on sale, an order's payment address and state, and the
// account's recharge records. Each request is one GET with the access token: a window's job builds the
// address here, fetches it with GetReply (service/reply.h) and hands the Reply back; the window reads it
// with the Read... functions. The Query... functions do both at once, for callers already off the UI thread.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/reply.h"
#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet {

// The three package amounts, one button each in the recharge window.
inline constexpr int kPackageAmounts[3] = {198, 298, 598};

struct PaymentOrder {
  std::string url;         // where the order is paid
  std::string outTradeNo;  // for asking the order's state; empty when the service did not say
};

struct RechargeRecord {
  std::optional<std::string> createTime;
  std::optional<std::string> outTradeNo;
  std::optional<int64_t> totalFee;  // fen
  std::optional<bool> paid;
  std::optional<std::string> payTime;  // empty until paid
  std::optional<std::string> state;    // as the service words it ("已支付", "未支付", "已关闭", ...)
};

// The order's state for the list: the service's word for it, else paid or not; empty when unknown.
std::string RechargeStateText(const RechargeRecord& record);

struct RechargePage {
  int64_t pages = 0;
  std::vector<RechargeRecord> records;
};

// Addresses: /cz/orders?Je=amount, /cz/order?outTradeNo=..., /cz/list with the two date texts
// ("2021-7-1"), the page number and the page size, asking for unpaid orders too.
std::string PaymentOrderUrl(const ServiceAddresses& addresses, int amount);
std::string OrderStateUrl(const ServiceAddresses& addresses, const std::string& outTradeNo);
std::string RechargeListUrl(const ServiceAddresses& addresses, const std::string& start, const std::string& end,
                            int64_t page, int64_t pageSize);

// The package members that arrived as strings: "amont198" (price), "numbercy198" (verifications),
// "number198" (extractions), and the same for 298 and 598. Empty when the answer failed.
std::map<std::string, std::string> ReadPackages(const Reply& reply);
// nullopt when the answer failed (no answer, "login error", refused) or has no string `url`.
std::optional<PaymentOrder> ReadPaymentOrder(const Reply& reply);
// Whether the order has been paid; nullopt when the service could not say.
std::optional<bool> ReadOrderPaid(const Reply& reply);
// nullopt when the answer failed or lacks `records` or an integer `pages`.
std::optional<RechargePage> ReadRechargePage(const Reply& reply);

std::map<std::string, std::string> QueryPackages(const ServiceAddresses& addresses, const std::string& token,
                                                 const ServiceClient& client);
std::optional<PaymentOrder> CreatePaymentOrder(const ServiceAddresses& addresses, const std::string& token, int amount,
                                               const ServiceClient& client);
std::optional<bool> QueryOrderPaid(const ServiceAddresses& addresses, const std::string& token,
                                   const std::string& outTradeNo, const ServiceClient& client);
std::optional<RechargePage> QueryRechargePage(const ServiceAddresses& addresses, const std::string& token,
                                              const std::string& start, const std::string& end, int64_t page,
                                              int64_t pageSize, const ServiceClient& client);

// An amount in fen as yuan with two decimals: 19800 → "198.00", 1 → "0.01".
std::string FenText(int64_t fen);

}  // namespace quillet
