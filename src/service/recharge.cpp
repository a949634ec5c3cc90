/*
 * Builds the recharge request addresses, reads the service's answers into plain values and formats
 * them for display. The Query and Create functions chain these steps: address, GetReply, then the
 * matching Read function. The Read functions take a finished Reply and do no network work, so they
 * can run on a different thread from the fetch. A failed answer comes out as an empty map or
 * nullopt.
 */
#include "service/recharge.h"

#include <cinttypes>
#include <cstdio>

#include "service/answer.h"

namespace quillet {
namespace {

// `result` of a successful answer, or null.
const rapidjson::Value* SucceededResult(const Reply& reply) { return reply.ok() ? reply.answer.Result() : nullptr; }

}  // namespace

std::string PaymentOrderUrl(const ServiceAddresses& addresses, int amount) {
  return WithQuery(addresses.czOrders, {{"Je", std::to_string(amount)}});
}

std::string OrderStateUrl(const ServiceAddresses& addresses, const std::string& outTradeNo) {
  return WithQuery(addresses.czOrder, {{"outTradeNo", outTradeNo}});
}

// The dates pass through WithQuery as text and are not checked here. includeUnpaid is fixed at 1,
// so orders still waiting for payment are asked for as well.
std::string RechargeListUrl(const ServiceAddresses& addresses, const std::string& start, const std::string& end,
                            int64_t page, int64_t pageSize) {
  return WithQuery(addresses.czList, {{"create_byStart", start},
                                      {"create_byEnd", end},
                                      {"pageNo", std::to_string(page)},
                                      {"pageSize", std::to_string(pageSize)},
                                      {"includeUnpaid", "1"}});
}

std::map<std::string, std::string> ReadPackages(const Reply& reply) {
  std::map<std::string, std::string> texts;
  const rapidjson::Value* result = SucceededResult(reply);
  if (!result) return texts;
  for (int amount : kPackageAmounts) {
    // The member name is prefix plus amount, so 198 gives "amont198", "numbercy198" and
    // "number198". These spellings are the lookup keys and also the keys of the returned map, so
    // changing one breaks both the reading and whoever looks the text up. A member that is absent
    // or not a string gets no entry.
    for (const char* prefix : {"amont", "numbercy", "number"}) {
      std::string name = prefix + std::to_string(amount);
      if (auto text = StringMember(*result, name.c_str())) texts[name] = *text;
    }
  }
  return texts;
}

std::optional<PaymentOrder> ReadPaymentOrder(const Reply& reply) {
  const rapidjson::Value* result = SucceededResult(reply);
  if (!result) return std::nullopt;
  auto url = StringMember(*result, "url");
  if (!url) return std::nullopt;
  // Only the url is required. Without an order number the order can still be paid, but
  // QueryOrderPaid will answer nullopt for it.
  return PaymentOrder{*url, StringMember(*result, "outTradeNo").value_or("")};
}

// Three outcomes: true, false, and nullopt for a failed answer, a result that is not an object or
// a paid member that is not a boolean. Callers must not treat nullopt as unpaid.
std::optional<bool> ReadOrderPaid(const Reply& reply) {
  if (!reply.ok() || !reply.answer.ResultObject()) return std::nullopt;
  return BoolMember(*reply.answer.ResultObject(), "paid");
}

std::optional<RechargePage> ReadRechargePage(const Reply& reply) {
  if (!reply.ok() || !reply.answer.ResultObject()) return std::nullopt;
  const rapidjson::Value& result = *reply.answer.ResultObject();
  auto pages = Int64Member(result, "pages");
  const rapidjson::Value* records = Member(result, "records");
  if (!pages || !records) return std::nullopt;
  RechargePage out;
  out.pages = *pages;
  // A records member that is present but not an array gives a page with its page count and no
  // records, whereas a missing one has already returned nullopt.
  if (records->IsArray()) {
    for (const rapidjson::Value& r : records->GetArray()) {
      // Entries that are not objects are skipped, so the list can be shorter than the array that
      // arrived. Within a record each field is optional by itself, and one of the wrong type
      // doesn't drop the record.
      if (!r.IsObject()) continue;
      RechargeRecord record;
      record.createTime = StringMember(r, "createTime");
      record.outTradeNo = StringMember(r, "outTradeNo");
      record.totalFee = Int64Member(r, "totalFee");
      if (const rapidjson::Value* paid = Member(r, "paid"); paid && paid->IsBool()) record.paid = paid->GetBool();
      record.payTime = StringMember(r, "payTime");
      record.state = StringMember(r, "state");
      out.records.push_back(std::move(record));
    }
  }
  return out;
}

std::map<std::string, std::string> QueryPackages(const ServiceAddresses& addresses, const std::string& token,
                                                 const ServiceClient& client) {
  return ReadPackages(GetReply(client, addresses.czSfbz, token));
}

std::optional<PaymentOrder> CreatePaymentOrder(const ServiceAddresses& addresses, const std::string& token, int amount,
                                               const ServiceClient& client) {
  return ReadPaymentOrder(GetReply(client, PaymentOrderUrl(addresses, amount), token));
}

std::optional<bool> QueryOrderPaid(const ServiceAddresses& addresses, const std::string& token,
                                   const std::string& outTradeNo, const ServiceClient& client) {
  // An empty number is what ReadPaymentOrder leaves when the service gave none, so no request is
  // sent for it.
  if (outTradeNo.empty()) return std::nullopt;
  return ReadOrderPaid(GetReply(client, OrderStateUrl(addresses, outTradeNo), token));
}

std::optional<RechargePage> QueryRechargePage(const ServiceAddresses& addresses, const std::string& token,
                                              const std::string& start, const std::string& end, int64_t page,
                                              int64_t pageSize, const ServiceClient& client) {
  return ReadRechargePage(GetReply(client, RechargeListUrl(addresses, start, end, page, pageSize), token));
}

std::string RechargeStateText(const RechargeRecord& record) {
  // An empty state text counts as no state and falls through to the paid flag.
  if (record.state && !record.state->empty()) return *record.state;
  if (record.paid) return *record.paid ? "已支付" : "未支付";
  return {};
}

std::string FenText(int64_t fen) {
  char buf[48];
  // Negating in unsigned arithmetic keeps the lowest int64 value from overflowing. For -5 the
  // magnitude is 5, which prints as "-", 0, "." and 05, so "-0.05"; the sign is written separately
  // because 5 / 100 is 0 and would lose it.
  const uint64_t magnitude = fen < 0 ? uint64_t(0) - uint64_t(fen) : uint64_t(fen);
  std::snprintf(buf, sizeof buf, "%s%" PRIu64 ".%02" PRIu64, fen < 0 ? "-" : "", magnitude / 100, magnitude % 100);
  return buf;
}

}  // namespace quillet
