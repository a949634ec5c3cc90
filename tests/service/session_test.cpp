// Session restore, login, account query and logout against the companion service on loopback.
#include "service/session.h"

#include <gtest/gtest.h>

#include "common/files.h"
#include "live_service.h"
#include "service/account.h"
#include "support/test_env.h"
#include "test_servers.h"

namespace quillet {
namespace {

// Login name shared by the tests and the value that stored and restored names are compared with.
constexpr const char* kNumber = "13800138000";

// GoogleTest builds a new fixture object for each test, so session_ and client_ carry nothing from
// one test into the next. folder_ must stay declared first: members are initialised in declaration
// order, and both store_ and service_ are built from its path.
class SessionTest : public ::testing::Test {
 protected:
  std::string folder_ = test::MakeTempDir("session");
  LocalStore store_{folder_ + "/pim.db"};
  test::LiveService service_{folder_};
  ServiceClient client_;
  Session session_;

  // A login through the service, applied as the login window applies it.
  void LogIn(const std::string& number) {
    // A failed ASSERT ends only this helper, not the test that called it, so the caller then goes
    // on with a session to which no login was applied.
    Answer answer = service_.Login(number);
    ASSERT_TRUE(answer.Succeeded());
    ASSERT_TRUE(IsLoginResult(*answer.ResultObject()));
    ApplyLoginResult(session_, store_, *answer.ResultObject(), LoginSource::Login);
  }

  // Every byte the store's files hold, so that a token can be looked for in them.
  std::string StoreBytes() const {
    std::string all;
    // Rows written a moment ago may still sit only in SQLite's write-ahead log, pim.db-wal, so
    // that file is searched along with the database itself. A file that cannot be read adds
    // nothing, which is why the caller must check that the result is not empty.
    for (const char* suffix : {"", "-wal"}) all += ReadFileBytes(store_.DbPath() + suffix).value_or("");
    return all;
  }
};

TEST_F(SessionTest, EmptyUserTableSendsNoRequest) {
  test::RawServer recorder(test::RawServer::Mode::Record);
  ServiceAddresses addresses = ServiceAddresses::FromBase(recorder.Url(""));
  // Set to true beforehand so that the check below proves RestoreSession clears the flag when the
  // store holds no user.
  session_.loggedIn = true;
  EXPECT_FALSE(RestoreSession(session_, store_, addresses, client_));
  EXPECT_FALSE(session_.loggedIn);
  // The recorder lists a request before it answers it, so a request whose answer RestoreSession
  // had waited for would already be here.
  EXPECT_TRUE(recorder.Requests().empty());
}

TEST_F(SessionTest, LoginThenRestoreRenewsAndStoresTokensProtected) {
  LogIn(kNumber);
  EXPECT_TRUE(session_.loggedIn);
  EXPECT_EQ(session_.userName, kNumber);
  UserRecord stored = store_.LoadUser();
  EXPECT_EQ(stored.userName, kNumber);
  EXPECT_EQ(stored.accessToken, session_.token);
  EXPECT_EQ(stored.refreshToken, session_.refreshToken);

  Session next;  // the next start of the program
  ASSERT_TRUE(RestoreSession(next, store_, service_.addresses(), client_));
  EXPECT_TRUE(next.loggedIn);
  EXPECT_EQ(next.userName, kNumber);
  // The restore ran on a separate Session, so session_ still holds the tokens of the login and
  // serves as the old pair to compare with.
  EXPECT_NE(next.token, session_.token);
  EXPECT_NE(next.refreshToken, session_.refreshToken);
  stored = store_.LoadUser();
  EXPECT_EQ(stored.accessToken, next.token);
  EXPECT_EQ(stored.refreshToken, next.refreshToken);
  std::string bytes = StoreBytes();
  // Without this check an unreadable store would give an empty string, and the two searches below
  // would pass without having looked at anything. LoadUser has just returned the same tokens in
  // plain form, so their absence from the bytes shows that they are not stored as they are.
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.find(next.token), std::string::npos);
  EXPECT_EQ(bytes.find(next.refreshToken), std::string::npos);

  // The renewed access token is the one the service accepts now.
  AccountQuota quota;
  EXPECT_TRUE(QueryAccount(next, quota, service_.addresses(), client_));
  EXPECT_EQ(quota.fpcyye, 20);
}

TEST_F(SessionTest, RefusedRefreshLeavesStoredValuesLoggedOut) {
  LogIn(kNumber);
  // This restore exists to use up the refresh token that session_ got at login; session_ keeps its
  // copy for putting back.
  Session first;
  ASSERT_TRUE(RestoreSession(first, store_, service_.addresses(), client_));
  // The refresh token used by that restore is spent; put the spent one back and try again.
  store_.UpdateTokens(session_.token, session_.refreshToken);
  Session second;
  EXPECT_FALSE(RestoreSession(second, store_, service_.addresses(), client_));
  EXPECT_FALSE(second.loggedIn);
  // The name and the refresh token are filled in from the store even though the service refuses
  // the refresh; only loggedIn tells the caller that the restore failed.
  EXPECT_EQ(second.userName, kNumber);
  EXPECT_EQ(second.refreshToken, session_.refreshToken);
}

TEST_F(SessionTest, RefreshAnswersThatDoNotLogIn) {
  // Each answer lacks one thing a login needs: a null userInfo, no refresh_token, success false
  // beside an otherwise filled result, a token that is a number, an empty body, and text that is
  // not JSON.
  const char* answers[] = {
      R"({"success":true,"result":{"token":"a","refresh_token":"b","userInfo":null}})",
      R"({"success":true,"result":{"token":"a","userInfo":{"username":"x"}}})",
      R"({"success":false,"message":"expired","result":{"token":"a","refresh_token":"b","userInfo":{}}})",
      R"({"success":true,"result":{"token":1,"refresh_token":"b","userInfo":{}}})",
      "",
      "login error",
  };
  // The store needs a user before the loop: with an empty table RestoreSession returns false
  // without sending a request, and the answers would never be tried.
  store_.SaveUser(kNumber, "old-access", "old-refresh");
  for (const char* answer : answers) {
    SCOPED_TRACE(answer);
    test::RouteServer fake;
    // The handler runs on the server's thread and refers to the loop's answer. That holds because
    // fake is destroyed, and its thread joined, at the end of each pass, while answer is still
    // alive.
    fake.http().Post("/sys/refreshtoken", [&](const httplib::Request&, httplib::Response& res) {
      res.set_content(answer, "application/json");
    });
    fake.Start();
    Session s;
    EXPECT_FALSE(RestoreSession(s, store_, ServiceAddresses::FromBase(fake.Url("")), client_));
    EXPECT_FALSE(s.loggedIn);
    // The stored token must survive every refused answer, which also means that each pass starts
    // from the same row.
    EXPECT_EQ(store_.LoadUser().accessToken, "old-access");
  }
}

TEST_F(SessionTest, LoginErrorKeepsTheSessionLoggedIn) {
  LogIn(kNumber);
  // Distinct non-zero values make it visible that a failed query leaves the caller's quota alone;
  // the later successful query then overwrites them, taking fpsl from 1 to 0.
  AccountQuota quota{1, 2, 3, 4};
  // Only the copy gets the bad token, so session_ can still make the successful query at the end.
  Session stale = session_;
  stale.token = "not-a-token";
  EXPECT_FALSE(QueryAccount(stale, quota, service_.addresses(), client_));
  EXPECT_TRUE(stale.loggedIn);
  EXPECT_EQ(stale.userName, kNumber);
  EXPECT_EQ(quota.fpsl, 1);
  EXPECT_EQ(quota.fpcyye, 4);

  EXPECT_TRUE(QueryAccount(session_, quota, service_.addresses(), client_));
  EXPECT_EQ(quota.fpsl, 0);
  EXPECT_EQ(quota.fptqye, 20);
}

TEST_F(SessionTest, AccountAnswerMembersOfTheWrongTypeCountAsZero) {
  test::RouteServer fake;
  fake.http().Get("/sys/userinfo", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"success":true,"result":{"userInfo":{"fpsl":12,"fpcysl":"3"}}})", "application/json");
  });
  fake.Start();
  Session s;
  s.userName = "before";
  // The starting values tell three outcomes apart: fpsl goes from 0 to 12, fpcysl ends at 0
  // because the answer gives it as the string "3", and fptqye keeps its 8 because the answer does
  // not mention it.
  AccountQuota quota{0, 7, 8, 9};
  EXPECT_TRUE(QueryAccount(s, quota, ServiceAddresses::FromBase(fake.Url("")), client_));
  EXPECT_EQ(quota.fpsl, 12);
  EXPECT_EQ(quota.fpcysl, 0);
  EXPECT_EQ(quota.fptqye, 8);
  // The answer's userInfo has no username, so the old name is replaced by an empty one rather than
  // kept.
  EXPECT_EQ(s.userName, "");
  EXPECT_TRUE(s.loggedIn);
}

TEST_F(SessionTest, SecondAccountLoginKeepsStoredNameAndStoresNewTokens) {
  LogIn(kNumber);
  LogIn("13900139000");
  UserRecord stored = store_.LoadUser();
  // The second login replaces the tokens in the store but not the name, so the stored name and the
  // stored tokens now belong to different accounts.
  EXPECT_EQ(stored.userName, kNumber);
  EXPECT_EQ(stored.accessToken, session_.token);
  Session next;
  ASSERT_TRUE(RestoreSession(next, store_, service_.addresses(), client_));
  // The store still says kNumber, so this name can only have come from the service's answer to the
  // refresh.
  EXPECT_EQ(next.userName, "13900139000");
}

TEST_F(SessionTest, LogoutRemovesEveryRowAndTheNextStartSendsNothing) {
  LogIn(kNumber);
  // A second row is added so that the empty LoadUser after the logout shows more than the first
  // row being removed.
  store_.SaveUser("second", "a", "b");
  session_.balance = 3.5f;
  Logout(session_, store_);
  EXPECT_FALSE(session_.loggedIn);
  EXPECT_TRUE(session_.userName.empty() && session_.token.empty() && session_.refreshToken.empty());
  EXPECT_EQ(session_.balance, 0.0f);
  EXPECT_TRUE(store_.LoadUser().userName.empty());

  test::RawServer recorder(test::RawServer::Mode::Record);
  Session next;
  EXPECT_FALSE(RestoreSession(next, store_, ServiceAddresses::FromBase(recorder.Url("")), client_));
  EXPECT_TRUE(recorder.Requests().empty());
}

TEST(SessionBalance, AnyFiniteNumberInFloatRangeIsTheBalance) {
  struct Case {
    const char* amount;
    float expected;
  } cases[] = {{"12.5", 12.5f}, {"12", 12.0f}, {"1e2", 100.0f}, {"\"12\"", 7.0f}, {"1e40", 7.0f}, {"null", 7.0f}};
  LocalStore store(test::MakeTempDir("balance") + "/pim.db");
  for (const Case& c : cases) {
    Session s;
    // 7 marks a balance that was left alone. The string "12", null and 1e40, which is beyond the
    // largest float of about 3.4e38, all leave it in place, while 1e2 sets it to 100.
    s.balance = 7.0f;
    // The amount is pasted in as raw JSON, so the case with inner quotes becomes a JSON string and
    // the others stay numbers or null.
    std::string json =
        std::string(R"({"token":"t","refresh_token":"r","userInfo":{"username":"u","amount":)") + c.amount + "}}";
    rapidjson::Document d;
    d.Parse(json.c_str());
    ApplyLoginResult(s, store, d, LoginSource::Refresh);
    EXPECT_FLOAT_EQ(s.balance, c.expected) << c.amount;
  }
  Session s;
  s.userName = "13800138000";
  s.balance = 12.5f;
  // The text always shows two decimals here: 12.5 becomes 12.50.
  EXPECT_EQ(BalanceText(s), "13800138000余额:12.50");
}

}  // namespace
}  // namespace quillet
