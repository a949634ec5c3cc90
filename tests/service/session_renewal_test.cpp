// A working day's session against the companion service on loopback: access tokens expire on the
// service and are renewed with the refresh token, once for everybody, without a new login.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <atomic>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "live_service.h"
#include "service/session.h"
#include "service/session_tokens.h"
#include "support/test_env.h"

namespace quillet {
namespace {

constexpr const char* kNumber = "13800138000";

class SessionRenewalTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_ = std::make_unique<test::LiveService>(folder_);
    setenv("QUILLET_SERVICE_URL", service_->baseUrl().c_str(), 1);
    LocalStore().RemoveUsers();
    CurrentSession() = Session{};
    CurrentTokens().Forget();
  }
  void TearDown() override {
    CurrentTokens().SetListener(nullptr);
    CurrentTokens().Forget();
    CurrentSession() = Session{};
    LocalStore().RemoveUsers();
    unsetenv("QUILLET_SERVICE_URL");
  }

  // A login through the service, applied as the login window applies it.
  void LogIn() {
    Answer answer = service_->Login(kNumber);
    ASSERT_TRUE(answer.Succeeded());
    ApplyLoginResult(*answer.ResultObject(), LoginSource::Login);
  }
  // Refresh requests the service has answered, once at least `atLeast` of them are in its log.
  int Refreshes(int atLeast = 0) const { return service_->RequestsTo("POST", "/sys/refreshtoken", atLeast); }

  std::string folder_ = test::MakeTempDir("renewal");
  std::unique_ptr<test::LiveService> service_;
};

// Representative requests of the windows and jobs, GET and POST: each one meets the expired token,
// and gets its answer after one renewal, with the new pair stored.
TEST_F(SessionRenewalTest, AnExpiredAccessTokenIsRenewedAndTheRequestSentAgain) {
  struct Case {
    const char* name;
    std::function<Reply(const ServiceAddresses&, const std::string& token)> send;
  };
  const Case cases[] = {
      {"account (GET)",
       [](const ServiceAddresses& a, const std::string& t) { return GetReply(ServiceClient(), a.userinfo, t); }},
      {"records list (GET)",
       [](const ServiceAddresses& a, const std::string& t) {
         return GetReply(ServiceClient(), WithQuery(a.fpList, {{"pageNo", "1"}, {"pageSize", "10"}}), t);
       }},
      {"reimbursed mark (POST)",
       [](const ServiceAddresses& a, const std::string& t) {
         return PostJsonReply(ServiceClient(), a.fpSetbx1, t, "1", 20'000);
       }},
  };
  LogIn();
  int refreshes = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string old = CurrentSession().token;
    service_->ExpireTokens(1);
    Reply reply = c.send(service_->addresses(), old);
    EXPECT_FALSE(TokenRejected(reply)) << reply.body;
    EXPECT_NE(reply.status, ReplyStatus::kNoAnswer);
    ++refreshes;
    EXPECT_EQ(Refreshes(refreshes), refreshes);
    const Session now = CurrentTokens().Current();
    EXPECT_TRUE(now.loggedIn);
    EXPECT_NE(now.token, old);
    EXPECT_EQ(LocalStore().LoadUser().accessToken, now.token);
    EXPECT_EQ(LocalStore().LoadUser().refreshToken, now.refreshToken);
    // The window's copy of the session catches up when it hears of the renewal.
    CurrentSession() = now;
  }
  EXPECT_EQ(service_->CodesSentTo(kNumber), 1);
  EXPECT_TRUE(GetReply(ServiceClient(), service_->addresses().userinfo, CurrentSession().token).ok());
}

// Several jobs holding the same expired token share one renewal; a job that starts later with the
// replaced token gets its successor without another refresh request.
TEST_F(SessionRenewalTest, RequestsMeetingAnExpiredTokenTogetherShareOneRenewal) {
  LogIn();
  const std::string old = CurrentSession().token;
  const std::string url = service_->addresses().userinfo;
  service_->ExpireTokens(1);
  constexpr int kJobs = 6;
  std::atomic<int> answered{0};
  std::vector<std::thread> jobs;
  for (int i = 0; i < kJobs; ++i)
    jobs.emplace_back([&] { answered += GetReply(ServiceClient(), url, old).ok() ? 1 : 0; });
  for (std::thread& t : jobs) t.join();
  EXPECT_EQ(answered, kJobs);
  EXPECT_EQ(Refreshes(1), 1);
  EXPECT_TRUE(GetReply(ServiceClient(), url, old).ok());
  EXPECT_TRUE(GetReply(ServiceClient(), url, CurrentTokens().Current().token).ok());
  EXPECT_EQ(Refreshes(1), 1);
}

// Only the service's refusal of the refresh token ends the session, and whoever listens hears it at once.
TEST_F(SessionRenewalTest, ARefusedRefreshTokenLogsOut) {
  LogIn();
  std::vector<Renewal> heard;
  CurrentTokens().SetListener([&](Renewal r) { heard.push_back(r); });
  service_->ExpireTokens(1);
  service_->ExpireTokens(2);
  Reply reply = GetReply(ServiceClient(), service_->addresses().userinfo, CurrentSession().token);
  EXPECT_EQ(reply.status, ReplyStatus::kLoginExpired);
  EXPECT_EQ(Refreshes(1), 1);
  EXPECT_FALSE(CurrentTokens().Live());
  EXPECT_FALSE(CurrentTokens().Pending());
  EXPECT_FALSE(CurrentTokens().NextRenewalIn());
  EXPECT_EQ(heard, std::vector<Renewal>{Renewal::kRefused});
  // Nothing more is sent for the dead session.
  GetReply(ServiceClient(), service_->addresses().userinfo, CurrentSession().token);
  EXPECT_EQ(Refreshes(1), 1);
}

// Started while the service was down: the stored refresh token is kept, tried again with growing pauses,
// and the session comes back once the service answers, without a new SMS code.
TEST_F(SessionRenewalTest, AStartWithoutTheServiceKeepsTheSessionUntilItAnswers) {
  LogIn();
  const std::string base = service_->baseUrl();
  service_.reset();  // the service goes down; the program starts again
  CurrentSession() = Session{};
  CurrentTokens().Forget();
  EXPECT_FALSE(RestoreSession());
  EXPECT_TRUE(CurrentTokens().Pending());
  EXPECT_EQ(CurrentTokens().NextRenewalIn(), std::chrono::milliseconds(5'000));
  EXPECT_EQ(CurrentTokens().Renew(), Renewal::kUnreachable);
  EXPECT_EQ(CurrentTokens().NextRenewalIn(), std::chrono::milliseconds(10'000));
  EXPECT_FALSE(LocalStore().LoadUser().refreshToken.empty());

  service_ = std::make_unique<test::LiveService>(folder_);  // back, on another port
  setenv("QUILLET_SERVICE_URL", service_->baseUrl().c_str(), 1);
  ASSERT_NE(service_->baseUrl(), base);
  EXPECT_EQ(CurrentTokens().Renew(), Renewal::kRenewed);
  EXPECT_TRUE(CurrentTokens().Live());
  EXPECT_EQ(service_->CodesSentTo(kNumber), 0);
  EXPECT_TRUE(GetReply(ServiceClient(), service_->addresses().userinfo, CurrentTokens().Current().token).ok());
}

// A session is renewed ahead of expiry: at 80% of the life the service states.
TEST_F(SessionRenewalTest, TheNextRenewalFallsDueAtFourFifthsOfTheLife) {
  auto now = std::chrono::steady_clock::time_point{} + std::chrono::hours(1);
  SessionTokens tokens([] { return LocalStore(); }, Addresses, [&] { return now; });
  Answer answer = service_->Login(kNumber);
  ASSERT_TRUE(answer.Succeeded());
  const int64_t life = AccessLifeSeconds(*answer.ResultObject());
  EXPECT_EQ(life, 2 * 3600);
  Session session;
  ApplyLoginResult(session, LocalStore(), *answer.ResultObject(), LoginSource::Login);
  tokens.Adopt(session, life);
  EXPECT_EQ(tokens.NextRenewalIn(), std::chrono::seconds(5760));
  now += std::chrono::seconds(5000);
  EXPECT_EQ(tokens.NextRenewalIn(), std::chrono::seconds(760));
  now += std::chrono::hours(1);
  EXPECT_EQ(tokens.NextRenewalIn(), std::chrono::seconds(0));
  EXPECT_EQ(tokens.Renew(), Renewal::kRenewed);
  EXPECT_EQ(tokens.NextRenewalIn(), std::chrono::seconds(5760));
  tokens.Adopt(session, 0);  // a service that does not say: two hours
  EXPECT_EQ(tokens.NextRenewalIn(), std::chrono::seconds(5760));
}

// After a logout the service takes neither token again; the local logout needs no service.
TEST_F(SessionRenewalTest, LogoutRevokesBothTokensOnTheService) {
  LogIn();
  const Session before = CurrentSession();
  ASSERT_TRUE(RevokeOnService(before.token, before.refreshToken, service_->addresses(), ServiceClient()));
  EXPECT_EQ(GetReply(ServiceClient(), service_->addresses().userinfo, before.token).status, ReplyStatus::kLoginExpired);
  EXPECT_EQ(JudgeRenewal(RenewTokens(before.refreshToken, service_->addresses(), ServiceClient())), Renewal::kRefused);

  LogIn();
  service_.reset();
  Logout();
  EXPECT_FALSE(CurrentSession().loggedIn);
  EXPECT_TRUE(LocalStore().LoadUser().userName.empty());
  EXPECT_FALSE(CurrentTokens().Live());
}

TEST(SessionRenewalJudge, OnlyARefusalOfTheTokenEndsTheSession) {
  struct Case {
    Transfer transfer;
    const char* body;
    Renewal expected;
  };
  const Case cases[] = {
      {Transfer::kNoConnection, "", Renewal::kUnreachable},
      {Transfer::kTimedOut, "", Renewal::kUnreachable},
      {Transfer::kOk, "<html>502 Bad Gateway</html>", Renewal::kUnreachable},
      {Transfer::kOk, R"({"success":false,"code":500,"message":"x"})", Renewal::kUnreachable},
      {Transfer::kOk, R"({"success":false,"code":429,"message":"x"})", Renewal::kUnreachable},
      {Transfer::kOk, R"({"success":false,"code":401,"message":"x"})", Renewal::kRefused},
      {Transfer::kOk, R"({"success":false,"message":"x"})", Renewal::kRefused},
      {Transfer::kOk, "login error", Renewal::kRefused},
      {Transfer::kOk, R"({"success":true,"result":{"userInfo":null,"token":"a","refresh_token":"b"}})",
       Renewal::kRefused},
      {Transfer::kOk, R"({"success":true,"result":{"userInfo":{},"token":"a","refresh_token":"b"}})",
       Renewal::kRenewed},
  };
  for (const Case& c : cases) EXPECT_EQ(JudgeRenewal(JudgeReply(c.transfer, c.body)), c.expected) << c.body;
}

}  // namespace
}  // namespace quillet
