// Recharge and payment through quillet-service on a loopback port: login codes come from the service's
// log as its development sender writes them, payments through the local gateway's page and notification.
#include <gtest/gtest.h>
#include <httplib.h>
#include <rapidjson/document.h>

#include <atomic>
#include <ctime>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_service.h"
#include "server/payment_gateway.h"
#include "server/service_server.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

// Given to the service in StartWith and to the test's own LocalPaymentGateway, so that notices
// signed here are accepted there.
constexpr const char* kSecret = "recharge-test-secret-0123456789";
using test::kForm;
using test::Reply;

// The two balances that a paid package raises. In the package list the "number" figure is credited
// to fptqye and the "numbercy" figure to fpcyye: the 198 package adds 500 and 1000.
struct Quotas {
  int fptqye = 0, fpcyye = 0;
  bool operator==(const Quotas& o) const { return fptqye == o.fptqye && fpcyye == o.fpcyye; }
};

// The local gateway is on unless a test turns it off.
ServerSettings WithLocalPayments() {
  ServerSettings settings;
  settings.localPayments = true;
  return settings;
}

class RechargeTest : public test::LoopbackServiceTest {
 protected:
  void SetUp() override { StartWith(WithLocalPayments()); }
  // A restart keeps the database.
  void StartWith(ServerSettings settings) {
    // Only the first start makes a folder. Later starts pass the same path, which ServiceDatabase
    // also maps to the same PostgreSQL database, so accounts and orders outlive a restart within a
    // test.
    if (database_.empty()) database_ = test::MakeTempDir("recharge") + "/service.db";
    settings.database = database_;
    settings.paymentSecret = kSecret;
    // The null sender makes login codes go to the log, where Login finds them, and true lets the
    // tests move the service's time through now_.
    StartService(settings, nullptr, true);
  }
  Reply Notify(const std::string& body, const char* type = kForm) {
    return Finish(client_->Post(kPaymentNotifyPath, body, type));
  }
  Quotas QuotasOf(const std::string& token) {
    Reply r = Get("/sys/userinfo", token);
    EXPECT_TRUE(r.success()) << r.body;
    // After a failed answer the members read below may be absent, so the test is marked failed and
    // zero balances are returned.
    if (!r.success()) return {};
    return {r.result()["userInfo"]["fptqye"].GetInt(), r.result()["userInfo"]["fpcyye"].GetInt()};
  }
  // Creates an order; returns its number and payment address.
  std::pair<std::string, std::string> Order(const std::string& token, const std::string& je) {
    // The amount goes into the query unchanged, so a caller has to percent-encode whatever needs
    // it. It is given in whole units, while the order's totalFee is in hundredths: 198 becomes
    // 19800.
    Reply r = Get("/cz/orders?Je=" + je, token);
    EXPECT_TRUE(r.success()) << r.body;
    if (!r.success()) return {};
    return {r.result()["outTradeNo"].GetString(), r.result()["url"].GetString()};
  }
  Reply State(const std::string& token, const std::string& number) {
    return Get("/cz/order?outTradeNo=" + number, token);
  }
  bool Paid(const std::string& token, const std::string& number) {
    Reply r = State(token, number);
    // A lookup that is refused counts as unpaid too, because the flag is read only from a
    // successful answer.
    return r.success() && r.result()["paid"].GetBool();
  }
  // Builds the body the payment page's form would send, with a valid signature for whichever
  // number and fee are passed. Tests can therefore sign a wrong amount or an unknown order and
  // reach the checks that come after the signature. The fee is in hundredths.
  std::string SignedNotice(const std::string& number, int64_t fee) {
    return "out_trade_no=" + number + "&total_fee=" + std::to_string(fee) +
           "&sign=" + LocalPaymentGateway(kSecret).NoticeSignature(number, fee);
  }
  static std::string LocalDay(int64_t t) {
    std::time_t tt = std::time_t(t);
    std::tm tm{};
    // The day is taken in the local time zone, and tests pass it as a bound to the list route's
    // day filter. The text is ten characters and its terminator, which fits the buffer.
    localtime_r(&tt, &tm);
    char buf[16];
    std::strftime(buf, sizeof buf, "%Y-%m-%d", &tm);
    return buf;
  }

  std::string database_;
};

TEST_F(RechargeTest, BuyAPackageThroughThePaymentPage) {
  std::string token = Login("16612345678");  // 16x numbers are in use
  Quotas before = QuotasOf(token);
  // A new account starts with 20 of each. The extra parentheses keep the comma inside the braces
  // from splitting the macro's arguments.
  EXPECT_EQ(before, (Quotas{20, 20}));

  Reply packages = Get("/cz/sfbz", token);
  ASSERT_TRUE(packages.success()) << packages.body;
  EXPECT_STREQ(packages.result()["amont198"].GetString(), "198");
  EXPECT_STREQ(packages.result()["numbercy198"].GetString(), "1000");
  EXPECT_STREQ(packages.result()["number198"].GetString(), "500");
  EXPECT_STREQ(packages.result()["amont598"].GetString(), "598");

  auto [number, url] = Order(token, "198");
  ASSERT_FALSE(number.empty());
  std::string pagePrefix = "http://127.0.0.1:" + std::to_string(server_->port()) + "/pay/local?";
  // The payment address must lead back to this server, including the port it was given at start.
  // The client already holds the host, so later requests use only the part from "/pay/" on.
  ASSERT_EQ(url.rfind(pagePrefix, 0), 0u) << url;
  EXPECT_FALSE(Paid(token, number));
  EXPECT_EQ(State(token, number).result()["totalFee"].GetInt(), 19800);

  // The page names the order and the amount and confirms through the notification route, as a browser would.
  auto page = client_->Get(url.substr(url.find("/pay/")).c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 200);
  EXPECT_NE(page->body.find(number), std::string::npos);
  EXPECT_NE(page->body.find("198.00"), std::string::npos);
  EXPECT_NE(page->body.find("确认支付"), std::string::npos);
  // The page has to work as a plain form, without scripts.
  EXPECT_EQ(page->body.find("<script"), std::string::npos);
  std::smatch action;
  ASSERT_TRUE(std::regex_search(page->body, action, std::regex("<form method=\"post\" action=\"([^\"]+)\"")));
  std::string form;
  // Collects the form's fields as name and value pairs and joins them into a request body, so the
  // test sends what the page offers and does not compute the signature itself. The values are
  // copied as they stand, without percent-encoding.
  std::regex field("name=\"([a-z_]+)\" value=\"([^\"]*)\"");
  for (auto it = std::sregex_iterator(page->body.begin(), page->body.end(), field); it != std::sregex_iterator();
       ++it) {
    form += (form.empty() ? "" : "&") + (*it)[1].str() + "=" + (*it)[2].str();
  }
  // Asking for HTML gets the page with the success text. The same form sent later through Notify,
  // without this header, is answered with the JSON envelope.
  httplib::Headers browser{{"Accept", "text/html,application/xhtml+xml"}};
  auto confirmed = client_->Post(action[1].str().c_str(), browser, form, kForm);
  ASSERT_TRUE(confirmed);
  EXPECT_EQ(confirmed->status, 200);
  EXPECT_NE(confirmed->body.find("支付成功"), std::string::npos);

  EXPECT_TRUE(Paid(token, number));
  EXPECT_EQ(QuotasOf(token), (Quotas{before.fptqye + 500, before.fpcyye + 1000}));

  // Paying again is acknowledged and credits nothing.
  Reply again = Notify(form);
  // The repeated notice must be reported as a success, although the balances below stay at one
  // credit.
  EXPECT_TRUE(again.success()) << again.body;
  EXPECT_EQ(QuotasOf(token), (Quotas{before.fptqye + 500, before.fpcyye + 1000}));
  auto paidPage = client_->Get(url.substr(url.find("/pay/")).c_str());
  // Once the order is paid, its page must no longer offer the confirm button.
  EXPECT_EQ(paidPage->body.find("确认支付"), std::string::npos);

  Reply list =
      Get("/cz/list?create_byStart=2021-7-1&create_byEnd=" + LocalDay(now_ + 86400) + "&pageNo=1&pageSize=50", token);
  ASSERT_TRUE(list.success()) << list.body;
  // Stops the test before records[0] is read from an empty array.
  ASSERT_EQ(list.result()["records"].Size(), 1u);
  const auto& record = list.result()["records"][0];
  EXPECT_EQ(record["outTradeNo"].GetString(), number);
  EXPECT_EQ(record["totalFee"].GetInt(), 19800);
  EXPECT_TRUE(record["paid"].GetBool());
  EXPECT_TRUE(record["createTime"].IsString());
  EXPECT_EQ(list.result()["pages"].GetInt(), 1);
}

TEST_F(RechargeTest, RefusedNotificationsChangeNothing) {
  std::string token = Login("13800138000");
  auto [number, url] = Order(token, "298");
  Quotas before = QuotasOf(token);
  // A correct signature for this order and amount. The cases below pair it with a changed amount,
  // with a differently written one and with a JSON body, so each refusal comes from that change.
  std::string good = LocalPaymentGateway(kSecret).NoticeSignature(number, 29800);
  std::string otherKey = LocalPaymentGateway("another-secret-0123456789").NoticeSignature(number, 29800);
  // The expected statuses show which check answers. A missing or wrong signature gives 403, even
  // for 029800, which is the same number written differently. A validly signed notice gets
  // further: 409 when 19800 meets an order of 29800, and 404 for a number that no order has. A
  // JSON body is refused with 400 although its signature is right.
  struct Case {
    const char* what;
    std::string body;
    const char* type;
    int status;
  } cases[] = {
      {"unsigned", "out_trade_no=" + number + "&total_fee=29800", kForm, 403},
      {"empty signature", "out_trade_no=" + number + "&total_fee=29800&sign=", kForm, 403},
      {"other key", "out_trade_no=" + number + "&total_fee=29800&sign=" + otherKey, kForm, 403},
      {"signature of another amount", "out_trade_no=" + number + "&total_fee=100&sign=" + good, kForm, 403},
      {"leading zero", "out_trade_no=" + number + "&total_fee=029800&sign=" + good, kForm, 403},
      {"amount differs from the order", SignedNotice(number, 19800), kForm, 409},
      {"unknown order", SignedNotice("20990101000000123456", 29800), kForm, 404},
      {"json body", R"({"out_trade_no":")" + number + R"(","total_fee":29800,"sign":")" + good + "\"}",
       "application/json", 400},
      {"broken form", "out_trade_no=%zz&sign=" + good, kForm, 403},
      {"empty", "", kForm, 403},
  };
  for (const Case& c : cases) {
    Reply r = Notify(c.body, c.type);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body;
    EXPECT_FALSE(r.success()) << c.what;
    // Checked after every case, so a notice that was refused but still credited would be caught at
    // the case that did it.
    EXPECT_FALSE(Paid(token, number)) << c.what;
    EXPECT_EQ(QuotasOf(token), before) << c.what;
  }
  // The signed, matching notification still pays.
  EXPECT_TRUE(Notify(SignedNotice(number, 29800)).success());
  // Shows that the refused attempts did not spoil the order: it can still be paid afterwards.
  EXPECT_TRUE(Paid(token, number));
}

TEST_F(RechargeTest, NotificationsAtOnceCreditOnce) {
  std::string token = Login("13800138000");
  auto [number, url] = Order(token, "598");
  Quotas before = QuotasOf(token);
  std::string body = SignedNotice(number, 59800);
  std::atomic<int> succeeded{0};
  std::vector<std::thread> payers;
  for (int i = 0; i < 4; ++i) {
    payers.emplace_back([&] {
      // Each thread has its own client and connection, so the four notices can reach the service
      // at the same time and are not queued behind one another in client_.
      httplib::Client c("127.0.0.1", server_->port());
      auto r = c.Post(kPaymentNotifyPath, body, kForm);
      if (r && r->status == 200) ++succeeded;
    });
  }
  for (auto& t : payers) t.join();
  EXPECT_EQ(succeeded.load(), 4);
  // All four are acknowledged, but the balances rise by one package, 3000 and 5000. Crediting each
  // notice would give 12000 and 20000.
  EXPECT_EQ(QuotasOf(token), (Quotas{before.fptqye + 3000, before.fpcyye + 5000}));
}

TEST_F(RechargeTest, AccountsSeeOnlyTheirOwnOrders) {
  std::string alice = Login("13800138000");
  std::string bob = Login("13900139000");
  auto [number, url] = Order(alice, "198");
  // Paid, because the list leaves out unpaid orders by default and Alice's count below would
  // otherwise be 0.
  ASSERT_TRUE(Notify(SignedNotice(number, 19800)).success());

  Reply stranger = State(bob, number);
  // Another account's order is answered as not found, not as forbidden.
  EXPECT_EQ(stranger.status, 404);
  EXPECT_FALSE(stranger.success());
  EXPECT_EQ(Get("/cz/list?pageNo=1&pageSize=50", bob).result()["records"].Size(), 0u);
  EXPECT_EQ(Get("/cz/list?pageNo=1&pageSize=50", alice).result()["records"].Size(), 1u);

  // The payment page needs the order's own signature.
  std::string path = url.substr(url.find("/pay/"));
  // Changes the last character of the signature, which ends the address. A final 0 becomes 1 and
  // anything else becomes 0, so the result differs from the original whatever it was.
  std::string flipped = path.substr(0, path.size() - 1) + (path.back() == '0' ? "1" : "0");
  for (const std::string& forged :
       std::vector<std::string>{path.substr(0, path.find("&sign=")), flipped,
                                "/pay/local?out_trade_no=" + number +
                                    "&sign=" + LocalPaymentGateway(kSecret).NoticeSignature(number, 19800)}) {
    // Three addresses must fail: one without a signature, one with a changed character, and one
    // with a valid notice signature for the same order. The last shows that a signature for paying
    // does not open the page.
    auto page = client_->Get(forged.c_str());
    ASSERT_TRUE(page);
    EXPECT_EQ(page->status, 404) << forged;
    EXPECT_EQ(page->body.find("确认支付"), std::string::npos);
  }
}

TEST_F(RechargeTest, EveryAccountRouteNeedsAnAccessToken) {
  std::string token = Login("13800138000");
  auto [number, url] = Order(token, "198");
  for (const std::string& path :
       std::vector<std::string>{"/cz/sfbz", "/cz/orders?Je=198", "/cz/order?outTradeNo=" + number,
                                "/cz/list?pageNo=1&pageSize=50", "/sys/userinfo"}) {
    // Covers no token header at all, since Get leaves it out for an empty string, then an
    // unrelated text, and a valid token with one character added.
    for (const std::string& bad : {std::string(), std::string("nope"), token + "x"}) {
      // The refusal is this bare text and not a JSON envelope, so the raw body is compared.
      EXPECT_EQ(Get(path, bad).body, "login error") << path;
    }
  }
}

TEST_F(RechargeTest, OrdersOnlyForAPackagePrice) {
  std::string token = Login("13800138000");
  // The price must match exactly as text: 198.0 and 198 followed by an encoded space are refused
  // although 198 is sold. The long number does not fit in 32 bits, so cutting it down must not
  // turn it into a price either.
  for (const char* je : {"", "197", "0", "-198", "198.0", "abc", "1980000000000", "198%20"}) {
    Reply r = Get(std::string("/cz/orders?Je=") + je, token);
    EXPECT_EQ(r.status, 400) << je;
    EXPECT_FALSE(r.success()) << je;
  }
  // Here the parameter is missing altogether, unlike the empty value in the list above.
  EXPECT_FALSE(Get("/cz/orders", token).success());
}

TEST_F(RechargeTest, PackagesComeFromTheSettings) {
  ServerSettings settings = WithLocalPayments();
  // The second package now costs 300 and gives 7 to fpcyye and 8 to fptqye. Its keys in the answer
  // keep the suffix 298 even though the price has changed.
  settings.packages[1] = Package{300, 7, 8};
  StartWith(settings);
  std::string token = Login("13800138000");
  Reply packages = Get("/cz/sfbz", token);
  EXPECT_STREQ(packages.result()["amont298"].GetString(), "300");
  EXPECT_STREQ(packages.result()["numbercy298"].GetString(), "7");
  EXPECT_STREQ(packages.result()["number298"].GetString(), "8");
  // The old price must stop working once the settings replace it.
  EXPECT_FALSE(Get("/cz/orders?Je=298", token).success());
  auto [number, url] = Order(token, "300");
  Quotas before = QuotasOf(token);
  ASSERT_TRUE(Notify(SignedNotice(number, 30000)).success());
  EXPECT_EQ(QuotasOf(token), (Quotas{before.fptqye + 8, before.fpcyye + 7}));
}

TEST_F(RechargeTest, RecordsArePagedAndFilteredByDay) {
  std::string token = Login("13800138000");
  int64_t first = now_;
  for (int i = 0; i < 120; ++i) {
    auto [number, url] = Order(token, "198");
    ASSERT_TRUE(Notify(SignedNotice(number, 19800)).success());
    // The steps also give the orders different creation times, which the comparison of newest and
    // oldest below relies on.
    now_ += 30;  // an hour in all: the access token stays valid
  }
  Order(token, "298");  // unpaid: not a recharge record unless the client asks
  std::string range = "create_byStart=2021-7-1&create_byEnd=" + LocalDay(now_ + 86400);
  // With 50 rows a page, 120 paid orders fill pages of 50, 50 and 20. Page 4 lies past the end and
  // is still a success with no rows, reporting the same 3 pages and total of 120.
  struct Case {
    int page;
    size_t rows;
  } cases[] = {{1, 50}, {2, 50}, {3, 20}, {4, 0}};
  std::string newest;
  for (const Case& c : cases) {
    Reply r = Get("/cz/list?" + range + "&pageNo=" + std::to_string(c.page) + "&pageSize=50", token);
    ASSERT_TRUE(r.success()) << r.body;
    EXPECT_EQ(r.result()["records"].Size(), c.rows) << c.page;
    EXPECT_EQ(r.result()["pages"].GetInt(), 3);
    EXPECT_EQ(r.result()["total"].GetInt(), 120);
    if (c.page == 1) newest = r.result()["records"][0]["createTime"].GetString();
  }
  // Row 19 is the last of the 20 on page 3 and so the oldest order. A later creation time on the
  // first row of page 1 shows that the list runs from newest to oldest.
  EXPECT_GT(
      newest,
      Get("/cz/list?" + range + "&pageNo=3&pageSize=50", token).result()["records"][19]["createTime"].GetString());

  // The end day is included; a range that ends the day before the first order finds none.
  std::string firstDay = LocalDay(first), lastDay = LocalDay(now_);
  EXPECT_EQ(Get("/cz/list?create_byStart=" + firstDay + "&create_byEnd=" + lastDay + "&pageSize=200", token)
                .result()["records"]
                .Size(),
            120u);
  EXPECT_EQ(
      Get("/cz/list?create_byStart=2021-7-1&create_byEnd=" + LocalDay(first - 86400), token).result()["records"].Size(),
      0u);
  // Each of these must be refused and not replaced by a default: a day that does not exist, a
  // word, page 0, a size that is no number, and a date with a character after it.
  for (const char* bad :
       {"create_byStart=2021-2-30", "create_byEnd=yesterday", "pageNo=0", "pageSize=x", "create_byStart=2021-7-1x"}) {
    EXPECT_EQ(Get(std::string("/cz/list?") + bad, token).status, 400) << bad;
  }
}

// Both paged lists answer alike: an account with nothing to list still has its one empty page, and a
// page size beyond the largest is cut to it.
TEST_F(RechargeTest, PagedListsAnswerTheirPlaceAlike) {
  std::string token = Login("13800138000");
  struct Case {
    const char* path;
    int64_t size, pages;
  } cases[] = {
      {"/cz/list?pageNo=1&pageSize=50", 50, 1},
      {"/fp/list?pageNo=1&pageSize=50", 50, 1},
      {"/cz/list?pageNo=1&pageSize=5000", 200, 1},
      {"/fp/list?pageNo=1&pageSize=5000", 200, 1},
  };
  // A new account has nothing in either list, yet pages is 1 and not 0. A requested size of 5000
  // is reported back as 200.
  for (const Case& c : cases) {
    Reply r = Get(c.path, token);
    ASSERT_TRUE(r.success()) << c.path << ": " << r.body;
    EXPECT_EQ(r.result()["records"].Size(), 0u) << c.path;
    EXPECT_EQ(r.result()["total"].GetInt64(), 0) << c.path;
    EXPECT_EQ(r.result()["size"].GetInt64(), c.size) << c.path;
    EXPECT_EQ(r.result()["current"].GetInt64(), 1) << c.path;
    EXPECT_EQ(r.result()["pages"].GetInt64(), c.pages) << c.path;
  }
}

TEST_F(RechargeTest, AClientThatAsksSeesUnpaidOrdersWithTheirState) {
  std::string token = Login("13800138000");
  auto [paidNumber, paidUrl] = Order(token, "198");
  now_ += 30;  // paid half a minute after it was ordered
  ASSERT_TRUE(Notify(SignedNotice(paidNumber, 19800)).success());
  // Puts the unpaid order after the paid one in time, which is why it comes first when both are
  // listed.
  now_ += 30;
  auto [unpaidNumber, unpaidUrl] = Order(token, "298");
  const std::string range = "create_byStart=2021-7-1&create_byEnd=" + LocalDay(now_ + 86400) + "&pageNo=1";
  struct Case {
    const char* ask;
    std::vector<std::string> numbers;  // newest first
  } cases[] = {
      {"", {paidNumber}}, {"&includeUnpaid=0", {paidNumber}}, {"&includeUnpaid=1", {unpaidNumber, paidNumber}}};
  for (const Case& c : cases) {
    Reply r = Get("/cz/list?" + range + c.ask, token);
    ASSERT_TRUE(r.success()) << r.body;
    const auto& records = r.result()["records"];
    ASSERT_EQ(records.Size(), c.numbers.size()) << c.ask;
    EXPECT_EQ(r.result()["total"].GetInt(), int(c.numbers.size())) << c.ask;
    for (rapidjson::SizeType i = 0; i < records.Size(); ++i) {
      const auto& record = records[i];
      ASSERT_TRUE(record.HasMember("state") && record["state"].IsString()) << r.body;
      // Comparing with a std::string compares the text, not the pointers. The flag then decides
      // what state and payTime must hold for this row.
      const bool paid = record["outTradeNo"].GetString() == paidNumber;
      EXPECT_EQ(record["outTradeNo"].GetString(), c.numbers[i]) << c.ask;
      EXPECT_EQ(record["paid"].GetBool(), paid);
      EXPECT_STREQ(record["state"].GetString(), paid ? "已支付" : "未支付");
      // An unpaid order still carries payTime, as an empty string, so a client can read it without
      // checking for the member.
      EXPECT_EQ(std::string(record["payTime"].GetString()).empty(), !paid);
      // For the paid order this depends on the 30 seconds between ordering and paying: had payTime
      // been copied from createTime, the two would be equal.
      EXPECT_NE(std::string(record["payTime"].GetString()), record["createTime"].GetString());
    }
  }
  // Another account's unpaid order stays its own.
  std::string other = Login("13900139000");
  // Asking for unpaid orders widens the list by state only, not to other accounts.
  EXPECT_EQ(Get("/cz/list?" + range + "&includeUnpaid=1", other).result()["records"].Size(), 0u);
}

// Without a payment provider nothing is sold: the local gateway pays any order for free, so it serves only
// when asked for.
TEST_F(RechargeTest, WithoutAGatewayNothingIsSoldOrPaid) {
  std::string token = Login("13800138000");
  auto [number, url] = Order(token, "198");  // made while the local gateway was on
  ASSERT_FALSE(number.empty());
  // Only the path is kept, because the restart below may give the server another port.
  const std::string pagePath = url.substr(url.find("/pay/"));

  // Default settings leave local payments off, while StartWith reuses the database, so the order
  // made above is still there to be tried.
  StartWith(ServerSettings{});  // the same database, no gateway
  token = Login("13800138000");
  Quotas before = QuotasOf(token);
  for (const char* path : {"/cz/sfbz", "/cz/orders?Je=198"}) {
    Reply r = Get(path, token);
    EXPECT_EQ(r.status, 503) << path;
    EXPECT_FALSE(r.success()) << path;
    EXPECT_EQ(r.message(), kPaymentsOffText) << path;
  }
  auto page = client_->Get(pagePath.c_str());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->status, 404);
  EXPECT_EQ(page->body.find("确认支付"), std::string::npos);
  // The signature and the amount are right, so the 503 comes from the missing gateway and not from
  // a check of the notice.
  Reply notice = Notify(SignedNotice(number, 19800));
  EXPECT_EQ(notice.status, 503);
  EXPECT_FALSE(notice.success());
  // Looking up an order goes on working without a gateway; only selling and paying stop.
  EXPECT_FALSE(Paid(token, number));
  EXPECT_EQ(QuotasOf(token), before);
}

TEST(LocalPayments, OnlyWhereNoOtherMachineReachesThem) {
  struct Case {
    const char* host;
    const char* trustedProxy;
    bool allowed;
  } cases[] = {
      {"127.0.0.1", "", true},
      {"127.8.9.10", "", true},
      {"::1", "", true},
      {"localhost", "", true},
      {"0.0.0.0", "", false},
      {"::", "", false},
      {"192.168.1.20", "", false},
      {"128.0.0.1", "", false},
      {"localhost.example.org", "", false},
      {"::ffff:127.0.0.1", "", true},
      {"::ffff:10.0.0.1", "", false},
      {"127.0.0.1", "127.0.0.1", false},  // behind a reverse proxy
  };
  for (const Case& c : cases) {
    ServerSettings s;
    s.host = c.host;
    s.trustedProxy = c.trustedProxy;
    // With local payments off there is nothing to refuse, whatever the address.
    EXPECT_EQ(LocalPaymentsRefusal(s), "") << c.host << " (off)";
    s.localPayments = true;
    EXPECT_EQ(LocalPaymentsRefusal(s).empty(), c.allowed) << c.host << " " << c.trustedProxy;
  }
}

TEST(LocalPayments, TheServiceRefusesToStartOnAnOpenAddress) {
  const std::string folder = test::MakeTempDir("open-address");
  ServerSettings settings;
  settings.host = "0.0.0.0";
  settings.port = 0;
  settings.database = folder + "/service.db";
  settings.localPayments = true;
  // Built directly and not through StartService, which would fail the test when the start is
  // refused.
  ServiceServer server(settings, nullptr, [](const std::string&) {});
  std::string error;
  EXPECT_FALSE(server.Start(&error));
  // The message has to name both the setting and the address that clash, and stay on one line.
  EXPECT_NE(error.find("local_payments"), std::string::npos) << error;
  EXPECT_NE(error.find("0.0.0.0"), std::string::npos) << error;
  EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  // No port was opened: -1 stands for a server that is not listening.
  EXPECT_EQ(server.port(), -1);
}

TEST(LocalPayments, OffUnlessTurnedOn) {
  ServerSettings s;
  std::string error;
  EXPECT_FALSE(s.localPayments);
  ASSERT_TRUE(ApplyIni("local_payments = on\n", &s, &error)) << error;
  EXPECT_TRUE(s.localPayments);
  ASSERT_TRUE(ApplySetting("local_payments", "off", &s, &error)) << error;
  EXPECT_FALSE(s.localPayments);
  // An unknown word is reported as an error and leaves the setting as it was, here off from the
  // line before.
  EXPECT_FALSE(ApplySetting("local_payments", "maybe", &s, &error));
  EXPECT_FALSE(s.localPayments);
}

}  // namespace
}  // namespace quillet::server
