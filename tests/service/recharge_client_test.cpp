// The client's recharge calls against the companion service on loopback.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "common/dates.h"
#include "live_service.h"
#include "service/account.h"
#include "service/recharge.h"
#include "service/session.h"
#include "support/test_env.h"

namespace quillet {
namespace {

// Logs in once per test through a service of its own and keeps the token for the calls under test.
class RechargeClient : public ::testing::Test {
 protected:
  void SetUp() override {
    Answer login = service_.Login("19912345678");
    // A fatal failure in SetUp keeps the test body from running, so no test starts without a
    // token.
    ASSERT_TRUE(login.Succeeded());
    token_ = *StringMember(*login.ResultObject(), "token");
  }
  AccountQuota Quota() {
    Session session;
    session.token = token_;
    AccountQuota quota;
    EXPECT_TRUE(QueryAccount(session, quota, service_.addresses(), client_));
    return quota;
  }

  // folder_ must stay ahead of service_, whose initializer reads it; members are built in the
  // order of declaration.
  std::string folder_ = test::MakeTempDir("recharge-client");
  test::LiveService service_{folder_};
  ServiceClient client_;
  std::string token_;
};

TEST_F(RechargeClient, PackagesOrderPaymentAndRecords) {
  auto packages = QueryPackages(service_.addresses(), token_, client_);
  EXPECT_EQ(packages.size(), 9u);
  // The answer is one flat table with the price as part of the key. For 298 it names the price,
  // 2000 for fpcyye and 1000 for fptqye, the amounts by which the quota grows once the order is
  // paid.
  EXPECT_EQ(packages["amont298"], "298");
  EXPECT_EQ(packages["numbercy298"], "2000");
  EXPECT_EQ(packages["number298"], "1000");

  AccountQuota before = Quota();
  auto order = CreatePaymentOrder(service_.addresses(), token_, 298, client_);
  ASSERT_TRUE(order);
  EXPECT_EQ(order->url.rfind(service_.baseUrl() + "/pay/local?", 0), 0u) << order->url;
  // Asked before and after the payment page, so the change to paid can only come from the
  // confirmation.
  EXPECT_EQ(QueryOrderPaid(service_.addresses(), token_, order->outTradeNo, client_), false);
  EXPECT_EQ(service_.PayThroughPage(order->url), 200);
  EXPECT_EQ(QueryOrderPaid(service_.addresses(), token_, order->outTradeNo, client_), true);
  AccountQuota after = Quota();
  EXPECT_EQ(after.fpcyye, before.fpcyye + 2000);
  EXPECT_EQ(after.fptqye, before.fptqye + 1000);

  // The range ends tomorrow so that an order made today lies inside it, even if midnight passes
  // during the test.
  auto page = QueryRechargePage(service_.addresses(), token_, "2021-7-1", TomorrowText(), 1, 50, client_);
  ASSERT_TRUE(page);
  EXPECT_EQ(page->pages, 1);
  ASSERT_EQ(page->records.size(), 1u);
  EXPECT_EQ(page->records[0].outTradeNo, order->outTradeNo);
  // The fee is in fen: 298 yuan are 29800.
  EXPECT_EQ(page->records[0].totalFee, 29800);
  EXPECT_TRUE(page->records[0].createTime);
  EXPECT_EQ(page->records[0].paid, true);
  EXPECT_FALSE(page->records[0].payTime.value_or("").empty());
  EXPECT_EQ(RechargeStateText(page->records[0]), "已支付");

  // The list asks for unpaid orders too.
  auto unpaid = CreatePaymentOrder(service_.addresses(), token_, 198, client_);
  ASSERT_TRUE(unpaid);
  page = QueryRechargePage(service_.addresses(), token_, "2021-7-1", TomorrowText(), 1, 50, client_);
  ASSERT_TRUE(page);
  ASSERT_EQ(page->records.size(), 2u);
  // The newest order comes first, so the unpaid one has pushed the paid one to second place.
  EXPECT_EQ(page->records[0].outTradeNo, unpaid->outTradeNo);
  EXPECT_EQ(page->records[0].payTime, "");
  EXPECT_EQ(RechargeStateText(page->records[0]), "未支付");
}

TEST(RechargeState, TheServiceWordElsePaidOrNot) {
  // The service's own word wins even when paid is set. A missing or empty word falls back to paid,
  // and with neither the text is empty.
  struct Case {
    std::optional<std::string> state;
    std::optional<bool> paid;
    const char* text;
  } cases[] = {{std::string("已关闭"), false, "已关闭"},
               {std::nullopt, true, "已支付"},
               {std::string(""), false, "未支付"},
               {std::nullopt, std::nullopt, ""}};
  for (const Case& c : cases) {
    RechargeRecord r;
    r.state = c.state;
    r.paid = c.paid;
    EXPECT_EQ(RechargeStateText(r), c.text);
  }
}

TEST_F(RechargeClient, RefusedTokenGivesNothing) {
  EXPECT_TRUE(QueryPackages(service_.addresses(), "nope", client_).empty());
  // 198 is a price that the next order below gets accepted with, so here only the token can be the
  // reason for the refusal.
  EXPECT_FALSE(CreatePaymentOrder(service_.addresses(), "nope", 198, client_));
  EXPECT_FALSE(QueryRechargePage(service_.addresses(), "nope", "2021-7-1", "2099-1-1", 1, 50, client_));
  auto order = CreatePaymentOrder(service_.addresses(), token_, 198, client_);
  ASSERT_TRUE(order);
  // The order exists and belongs to the fixture's account, so the refused token alone keeps its
  // state from being told.
  EXPECT_FALSE(QueryOrderPaid(service_.addresses(), "nope", order->outTradeNo, client_));
  // Another account does not see the order.
  Answer other = service_.Login("13800138000");
  EXPECT_FALSE(
      QueryOrderPaid(service_.addresses(), *StringMember(*other.ResultObject(), "token"), order->outTradeNo, client_));
  // The token is good this time, but 199 is not the price of a package, so no order is made.
  EXPECT_FALSE(CreatePaymentOrder(service_.addresses(), token_, 199, client_));
}

// 1 needs a zero in front of the digit to become 0.01. For -5 the whole part is 0, which has no
// sign of its own, so the minus must be kept separately to give -0.05.
TEST(FenText, TwoDecimals) {
  struct Case {
    int64_t fen;
    const char* text;
  } cases[] = {{19800, "198.00"}, {1, "0.01"}, {0, "0.00"}, {12345, "123.45"}, {-5, "-0.05"}};
  for (const Case& c : cases) EXPECT_EQ(FenText(c.fen), c.text);
}

}  // namespace
}  // namespace quillet
