#pragma once
// Recharge through the service: the packages on sale, an order's payment address and state, and the
// account's recharge records. Each call is one blocking GET with the given access token; callers run
// them on a worker and hand the value to their window.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "service/service_addresses.h"
#include "service/service_client.h"

namespace quillet {

// The three package amounts, one button each in the recharge window.
inline constexpr int kPackageAmounts[3] = {198, 298, 598};

// The package members that arrived as strings: "amont198" (price), "numbercy198" (verifications),
// "number198" (extractions), and the same for 298 and 598. Empty when the answer failed.
std::map<std::string, std::string> QueryPackages(const ServiceAddresses& addresses, const std::string& token,
                                                 const ServiceClient& client);

struct PaymentOrder {
  std::string url;         // where the order is paid
  std::string outTradeNo;  // for asking the order's state; empty when the service did not say
};

// Creates an order for the package of that amount (/cz/orders?Je=amount). nullopt when no answer, the
// bare "login error", a failed answer or one without a string `url` came back.
std::optional<PaymentOrder> CreatePaymentOrder(const ServiceAddresses& addresses, const std::string& token, int amount,
                                               const ServiceClient& client);

// Whether the order has been paid; nullopt when the service could not say.
std::optional<bool> QueryOrderPaid(const ServiceAddresses& addresses, const std::string& token,
                                   const std::string& outTradeNo, const ServiceClient& client);

struct RechargeRecord {
  std::optional<std::string> createTime;
  std::optional<std::string> outTradeNo;
  std::optional<int64_t> totalFee;  // fen
};

struct RechargePage {
  int64_t pages = 0;
  std::vector<RechargeRecord> records;
};

// /cz/list with the two date texts ("2021-7-1"), the page number and the page size. nullopt when the
// answer failed or lacks `records` or an integer `pages`.
std::optional<RechargePage> QueryRechargePage(const ServiceAddresses& addresses, const std::string& token,
                                              const std::string& start, const std::string& end, int64_t page,
                                              int64_t pageSize, const ServiceClient& client);

// An amount in fen as yuan with two decimals: 19800 → "198.00", 1 → "0.01".
std::string FenText(int64_t fen);

}  // namespace quillet
