// Two quillet-service processes on one PostgreSQL database, as behind a proxy: quotas, payments, refresh
// tokens and login limits must hold for both together, not for each alone. Each process is the built
// program, started with a settings file of the test's own; its log (standard error) goes to a file, where
// the login codes its development sender writes are read back.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "invoice/code_rules.h"
#include "loopback_service.h"
#include "server/payment_gateway.h"
#include "support/test_env.h"

extern char** environ;

namespace quillet::server {
namespace {

using test::kForm;
using test::Reply;

constexpr const char* kSecret = "two-instances-secret-0123456789";

// One quillet-service process listening on a free loopback port.
class ServiceProcess {
 public:
  ServiceProcess(const std::string& config, const std::string& logFile) : log_(logFile) {
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, logFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const std::string program = test::ServiceProgram();
    std::vector<std::string> args{program, "--config", config, "--port", "0"};
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    // The first line is "listening on http://127.0.0.1:PORT"; end of file means it stopped.
    std::string line;
    char c;
    while (read(out[0], &c, 1) == 1 && c != '\n') line += c;
    close(out[0]);
    const std::string prefix = "listening on http://127.0.0.1:";
    if (line.rfind(prefix, 0) == 0) port_ = std::stoi(line.substr(prefix.size()));
  }
  ~ServiceProcess() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  ServiceProcess(const ServiceProcess&) = delete;
  ServiceProcess& operator=(const ServiceProcess&) = delete;

  int port() const { return port_; }
  std::string Log() const {
    std::ifstream in(log_);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // The code last written for the number; "" when none.
  std::string LoggedCode(const std::string& number) const {
    const std::string text = Log(), prefix = "SMS code for " + number + ": ";
    const size_t at = text.rfind(prefix);
    if (at == std::string::npos) return "";
    const size_t start = at + prefix.size();
    return text.substr(start, text.find('\n', start) - start);
  }

 private:
  std::string log_;
  pid_t pid_ = -1;
  int port_ = -1;
};

Reply Parse(const httplib::Result& r) {
  Reply reply;
  if (!r) return reply;
  reply.status = r->status;
  reply.body = r->body;
  reply.json.Parse(reply.body.c_str());
  return reply;
}

class TwoInstancesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!test::UsingPostgres())
      GTEST_SKIP() << "instances share a store on PostgreSQL only: this test runs in the postgres/ half, with "
                      "QUILLET_TEST_POSTGRES set (scripts/postgres start)";
    folder_ = test::MakeTempDir("two-instances");
  }

  // Both instances on one fresh database and one files folder, with these extra settings lines.
  void Start(const std::string& extra = "") {
    const std::string config = folder_ + "/quillet-service.ini";
    {
      std::ofstream ini(config);
      ini << "database = " << test::ServiceDatabase(folder_ + "/service" + std::to_string(++starts_) + ".db") << "\n"
          << "files_folder = " << folder_ << "/files\n"
          << "local_payments = on\npayment_secret = " << kSecret << "\nextract_workers = 1\n"
          << extra;
    }
    chmod(config.c_str(), 0600);  // the database URL carries a password
    for (int i = 0; i < 2; ++i) {
      services_[i] = std::make_unique<ServiceProcess>(config, folder_ + "/log" + std::to_string(i));
      ASSERT_GT(services_[i]->port(), 0) << services_[i]->Log();
    }
  }

  httplib::Client Client(int i) { return httplib::Client("127.0.0.1", services_[i]->port()); }
  Reply Post(int i, const std::string& path, const std::string& body, const std::string& token = "") {
    httplib::Headers headers;
    if (!token.empty()) headers.emplace("X-Access-Token", token);
    return Parse(Client(i).Post(path, headers, body, kForm));
  }
  Reply Get(int i, const std::string& path, const std::string& token) {
    return Parse(Client(i).Get(path, httplib::Headers{{"X-Access-Token", token}}));
  }
  // Asks instance `codeFrom` for a code and logs in at the other; the login's reply.
  Reply Login(const std::string& number, int codeFrom = 0) {
    Post(codeFrom, "/sys/phcode", "ph=" + number);
    return Post(1 - codeFrom, "/sys/phlogin", "ph=" + number + "&smscode=" + services_[codeFrom]->LoggedCode(number));
  }
  std::string Token(const std::string& number) {
    Reply r = Login(number);
    EXPECT_TRUE(r.success()) << r.body;
    return r.result("token");
  }
  std::array<int, 2> Quotas(const std::string& token) {
    Reply r = Get(1, "/sys/userinfo", token);
    EXPECT_TRUE(r.success()) << r.body;
    if (!r.success()) return {-1, -1};
    return {r.result()["userInfo"]["fptqye"].GetInt(), r.result()["userInfo"]["fpcyye"].GetInt()};
  }

  // Runs `count` calls of `call(n)` at once, alternating between the instances.
  template <typename Call>
  std::vector<Reply> AtOnce(int count, Call call) {
    std::vector<Reply> replies(static_cast<size_t>(count));
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int n = 0; n < count; ++n) {
      threads.emplace_back([&, n] {
        ++ready;
        while (ready.load() < count) std::this_thread::yield();
        replies[size_t(n)] = call(n);
      });
    }
    for (auto& t : threads) t.join();
    return replies;
  }

  std::string folder_;
  int starts_ = 0;
  std::unique_ptr<ServiceProcess> services_[2];
};

TEST_F(TwoInstancesTest, TheLastVerificationIsUsedOnceAcrossInstances) {
  Start("start_verifications = 1\n");
  const std::string token = Token("13800000001");
  auto replies = AtOnce(50, [&](int n) {
    CheckRequest req = MakeCheckRequest("", "2532200000033700" + std::to_string(5100 + n), "2025-07-22", "8819.60");
    const std::string body = R"({"fpdm":")" + req.fpdm + R"(","fphm":")" + req.fphm + R"(","kprq":")" + req.kprq +
                             R"(","jym":")" + req.jym + R"(","kpje":")" + req.kpje + R"("})";
    return Parse(Client(n % 2).Post("/fp/check", httplib::Headers{{"X-Access-Token", token}}, body, test::kJson));
  });
  int checked = 0, refused = 0;
  for (const Reply& r : replies) {
    if (r.message() == "查无此票") ++checked;  // an unknown invoice uses its verification too
    if (r.code() == 8001) ++refused;
  }
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(refused, 49);
  EXPECT_EQ(Quotas(token)[1], 0);
  Reply list = Get(0, "/fp/list?pageNo=1&pageSize=50", token);
  ASSERT_TRUE(list.success()) << list.body;
  EXPECT_EQ(list.result()["total"].GetInt(), 1);
}

TEST_F(TwoInstancesTest, ANotificationSentToBothPaysOnce) {
  Start();
  const std::string token = Token("13800000002");
  const auto before = Quotas(token);
  Reply order = Get(0, "/cz/orders?Je=198", token);
  ASSERT_TRUE(order.success()) << order.body;
  const std::string number = order.result("outTradeNo");
  const std::string notice =
      "out_trade_no=" + number + "&total_fee=19800&sign=" + LocalPaymentGateway(kSecret).NoticeSignature(number, 19800);
  auto replies = AtOnce(2, [&](int n) { return Post(n, kPaymentNotifyPath, notice); });
  // The payment provider is told "received" by both, so it stops sending; the package is added once.
  EXPECT_TRUE(replies[0].success()) << replies[0].body;
  EXPECT_TRUE(replies[1].success()) << replies[1].body;
  const auto after = Quotas(token);
  EXPECT_EQ(after[0], before[0] + 500);
  EXPECT_EQ(after[1], before[1] + 1000);
  Reply state = Get(1, "/cz/order?outTradeNo=" + number, token);
  EXPECT_TRUE(state.success() && state.result()["paid"].GetBool()) << state.body;
}

TEST_F(TwoInstancesTest, ARefreshTokenBuysOnePairAcrossInstances) {
  Start();
  Reply login = Login("13800000003");
  ASSERT_TRUE(login.success()) << login.body;
  std::string refresh = login.result("refresh_token");
  for (int round = 0; round < 10; ++round) {
    auto replies = AtOnce(2, [&](int n) { return Post(n, "/sys/refreshtoken", "refreshtoken=" + refresh); });
    ASSERT_EQ(int(replies[0].success()) + int(replies[1].success()), 1) << replies[0].body << "\n" << replies[1].body;
    refresh = (replies[0].success() ? replies[0] : replies[1]).result("refresh_token");
  }
}

// Each limit is counted once for both instances: half the requests go to each, and the allowance is not
// doubled.
TEST_F(TwoInstancesTest, LoginLimitsHoldAcrossInstances) {
  struct Case {
    const char* name;
    const char* setting;
    int tries;
    int allowed;
  };
  const Case cases[] = {
      {"codes per address", "code_requests_per_address = 4\ncode_requests_per_number = 0\n", 10, 4},
      {"logins per address", "login_attempts_per_address = 6\n", 10, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start(c.setting);
    const bool codes = std::string(c.setting).rfind("code", 0) == 0;
    auto replies = AtOnce(c.tries, [&](int n) {
      const std::string number = "1390000" + std::to_string(1000 + n);
      return codes ? Post(n % 2, "/sys/phcode", "ph=" + number)
                   : Post(n % 2, "/sys/phlogin", "ph=" + number + "&smscode=000000");
    });
    int limited = 0;
    for (const Reply& r : replies) limited += r.status == 429;
    EXPECT_EQ(limited, c.tries - c.allowed);
    services_[0].reset();
    services_[1].reset();
  }

  // Wrong codes against one number from both instances: past the allowance even the right code waits.
  Start("wrong_codes_per_number = 3\n");
  const std::string number = "13900002000";
  ASSERT_TRUE(Post(0, "/sys/phcode", "ph=" + number).success());
  const std::string code = services_[0]->LoggedCode(number);
  ASSERT_FALSE(code.empty());
  const std::string wrong = code == "000000" ? "111111" : "000000";
  for (int n = 0; n < 3; ++n) EXPECT_FALSE(Post(n % 2, "/sys/phlogin", "ph=" + number + "&smscode=" + wrong).success());
  EXPECT_FALSE(Post(1, "/sys/phlogin", "ph=" + number + "&smscode=" + code).success());
}

}  // namespace
}  // namespace quillet::server
