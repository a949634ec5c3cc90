#include "service/recharge.h"

#include <cinttypes>
#include <cstdio>

#include "service/answer.h"

namespace quillet {
namespace {

// The answer of a GET, or nullopt when none arrived or the token was not accepted.
std::optional<Answer> Get(const std::string& url, const std::string& token, const ServiceClient& client) {
  std::string body;
  if (client.GetWithToken(url, token, &body) != Transfer::kOk || body.empty() || IsLoginError(body))
    return std::nullopt;
  return Answer::FromUtf8(body);
}

}  // namespace

std::map<std::string, std::string> QueryPackages(const ServiceAddresses& addresses, const std::string& token,
                                                 const ServiceClient& client) {
  std::map<std::string, std::string> texts;
  auto answer = Get(addresses.czSfbz, token, client);
  if (!answer || !answer->Succeeded() || !answer->Result()) return texts;
  for (int amount : kPackageAmounts) {
    for (const char* prefix : {"amont", "numbercy", "number"}) {
      std::string name = prefix + std::to_string(amount);
      if (auto text = StringMember(*answer->Result(), name.c_str())) texts[name] = *text;
    }
  }
  return texts;
}

std::optional<PaymentOrder> CreatePaymentOrder(const ServiceAddresses& addresses, const std::string& token, int amount,
                                               const ServiceClient& client) {
  auto answer = Get(WithQuery(addresses.czOrders, {{"Je", std::to_string(amount)}}), token, client);
  if (!answer || !answer->Succeeded() || !answer->Result()) return std::nullopt;
  auto url = StringMember(*answer->Result(), "url");
  if (!url) return std::nullopt;
  return PaymentOrder{*url, StringMember(*answer->Result(), "outTradeNo").value_or("")};
}

std::optional<bool> QueryOrderPaid(const ServiceAddresses& addresses, const std::string& token,
                                   const std::string& outTradeNo, const ServiceClient& client) {
  if (outTradeNo.empty()) return std::nullopt;
  std::string url = WithQuery(addresses.czOrder, {{"outTradeNo", outTradeNo}});
  auto answer = Get(url, token, client);
  if (!answer || !answer->Succeeded() || !answer->ResultObject()) return std::nullopt;
  return BoolMember(*answer->ResultObject(), "paid");
}

std::optional<RechargePage> QueryRechargePage(const ServiceAddresses& addresses, const std::string& token,
                                              const std::string& start, const std::string& end, int64_t page,
                                              int64_t pageSize, const ServiceClient& client) {
  std::string url = WithQuery(addresses.czList, {{"create_byStart", start},
                                                 {"create_byEnd", end},
                                                 {"pageNo", std::to_string(page)},
                                                 {"pageSize", std::to_string(pageSize)}});
  auto answer = Get(url, token, client);
  if (!answer || !answer->Succeeded() || !answer->ResultObject()) return std::nullopt;
  const rapidjson::Value& result = *answer->ResultObject();
  auto pages = Int64Member(result, "pages");
  const rapidjson::Value* records = Member(result, "records");
  if (!pages || !records) return std::nullopt;
  RechargePage out;
  out.pages = *pages;
  if (records->IsArray()) {
    for (const rapidjson::Value& r : records->GetArray()) {
      out.records.push_back({StringMember(r, "createTime"), StringMember(r, "outTradeNo"), Int64Member(r, "totalFee")});
    }
  }
  return out;
}

std::string FenText(int64_t fen) {
  char buf[48];
  const uint64_t magnitude = fen < 0 ? uint64_t(0) - uint64_t(fen) : uint64_t(fen);
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02" PRIu64, fen < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  return buf;
}

}  // namespace quillet
