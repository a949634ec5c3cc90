// quillet-service under hostile clients, on loopback with small limits of its own: slow and huge requests,
// smuggling attempts, code guessing. Every loop here is bounded in count and time.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "loopback_service.h"
#include "server/service_server.h"
#include "support/test_env.h"

namespace quillet::server {
namespace {

using Clock = std::chrono::steady_clock;

class Sms : public SmsSender {
 public:
  bool Send(const std::string& number, const std::string& code) override {
    std::lock_guard<std::mutex> lock(mutex_);
    codes_[number] = code;
    return true;
  }
  std::string CodeFor(const std::string& number) {
    std::lock_guard<std::mutex> lock(mutex_);
    return codes_[number];
  }

 private:
  std::mutex mutex_;
  std::map<std::string, std::string> codes_;
};

// A plain TCP client that writes and reads exactly what the test says.
class Raw {
 public:
  // `from`: a loopback address of 127.0.0.0/8 to connect from, so that one machine plays several clients.
  explicit Raw(int port, const char* from = nullptr) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    if (from) {
      addr.sin_port = 0;
      if (inet_pton(AF_INET, from, &addr.sin_addr) != 1 || (ntohl(addr.sin_addr.s_addr) >> 24) != 127 ||
          bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        return;
    }
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = htons(uint16_t(port));
    connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  ~Raw() { close(fd_); }
  bool connected() const { return connected_; }
  int fd() const { return fd_; }
  // Sends the bytes; stops early (true) when an answer is waiting, false when the connection broke or the
  // peer took nothing for a second.
  bool Send(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
      ssize_t n = send(fd_, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n > 0) {
        done += size_t(n);
        sent_ += size_t(n);
        continue;
      }
      if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
      pollfd p{fd_, POLLOUT | POLLIN, 0};
      if (poll(&p, 1, 1000) <= 0) return false;
      if (p.revents & POLLIN) return true;
    }
    return true;
  }
  size_t sent() const { return sent_; }
  bool Readable(int ms) {
    pollfd p{fd_, POLLIN, 0};
    return poll(&p, 1, ms) > 0;
  }
  // Everything until the peer closes, or until `ms` passes.
  std::string ReadAll(int ms) {
    std::string out;
    auto end = Clock::now() + std::chrono::milliseconds(ms);
    char buf[4096];
    while (Clock::now() < end) {
      int left = int(std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count());
      if (!Readable(std::max(left, 0))) break;
      ssize_t n = recv(fd_, buf, sizeof buf, 0);
      if (n <= 0) break;
      out.append(buf, size_t(n));
    }
    return out;
  }
  std::string Exchange(const std::string& request, int ms = 5000) {
    Send(request);
    return ReadAll(ms);
  }

 private:
  int fd_ = -1;
  bool connected_ = false;
  size_t sent_ = 0;
};

int StatusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.1 ", 0) != 0 || answer.size() < 12) return 0;
  return std::stoi(answer.substr(9, 3));
}

size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

std::string Form(const std::string& path, const std::string& body, const std::string& extra = "") {
  return "POST " + path + " HTTP/1.1\r\nHost: t\r\nConnection: close\r\n" + extra +
         "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class AttackTest : public ::testing::Test {
 protected:
  void Start(ServerSettings settings) {
    settings.port = 0;
    settings.database = test::MakeTempDir("attack") + "/service.db";
    test::UseTestDatabase(&settings);
    settings.extractProgram = test::ServiceProgram();
    sms_ = new Sms;
    server_ = std::make_unique<ServiceServer>(
        settings, std::unique_ptr<SmsSender>(sms_), [](const std::string&) {}, [this] { return now_.load(); });
    std::string error;
    ASSERT_TRUE(server_->Start(&error)) << error;
  }
  void TearDown() override {
    if (server_) server_->Stop();
  }
  // A normal client must still be answered at once.
  void ExpectServiceAnswers() {
    httplib::Client client("127.0.0.1", server_->port());
    client.set_connection_timeout(2);
    client.set_read_timeout(2);
    auto r = client.Get("/sys/userinfo");
    ASSERT_TRUE(r) << "no answer while under attack";
    EXPECT_EQ(r->status, 401);
  }
  int port() const { return server_->port(); }

  // One request of a login scenario, made for a client that the trusted proxy (127.0.0.1) names.
  struct Step {
    int64_t advance;  // seconds the clock moves on first
    std::string client;
    enum What { Code, Right, Wrong } what;  // ask for a code, or log in with the right code or a wrong one
    std::string number;
    int status;
    const char* why;
  };
  int Play(const Step& step) {
    now_ += step.advance;
    std::string body = "ph=" + step.number, path = "/sys/phcode";
    if (step.what != Step::Code) {
      std::string right = sms_->CodeFor(step.number);
      std::string wrong = right == "000000" ? "111111" : "000000";
      path = "/sys/phlogin";
      body += "&smscode=" + (step.what == Step::Right ? right : wrong);
    }
    return StatusOf(Raw(port()).Exchange(Form(path, body, "X-Real-IP: " + step.client + "\r\n")));
  }
  void Play(const std::vector<Step>& steps) {
    for (size_t i = 0; i < steps.size(); ++i)
      EXPECT_EQ(Play(steps[i]), steps[i].status) << "step " << i << ": " << steps[i].why;
  }

  std::atomic<int64_t> now_{1'800'000'000};
  Sms* sms_ = nullptr;
  std::unique_ptr<ServiceServer> server_;
};

TEST_F(AttackTest, SlowClientsNeitherBlockOthersNorHoldOnPastTheDeadline) {
  ServerSettings s;
  s.requestSeconds = 1;
  s.idleSeconds = 1;
  s.workers = 2;
  s.maxConnectionsPerAddress = 400;
  Start(s);
  // More slow connections than workers, each sending one header line now and then.
  std::vector<std::unique_ptr<Raw>> slow;
  for (int i = 0; i < 100; ++i) {
    slow.push_back(std::make_unique<Raw>(port()));
    ASSERT_TRUE(slow.back()->connected());
    slow.back()->Send("POST /sys/phcode HTTP/1.1\r\nHost: t\r\n");
  }
  for (int i = 0; i < 10; ++i) ExpectServiceAnswers();
  // Trickling does not extend the deadline: each is cut off with 408 within a generous multiple of it.
  auto start = Clock::now();
  std::vector<std::string> answers(slow.size());
  size_t done = 0;
  while (done < slow.size() && Clock::now() - start < std::chrono::seconds(10)) {
    for (size_t i = 0; i < slow.size(); ++i) {
      if (!answers[i].empty()) continue;
      slow[i]->Send("X-Slow: " + std::to_string(i) + "\r\n");
      if (slow[i]->Readable(0)) {
        answers[i] = slow[i]->ReadAll(1000);
        ++done;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(done, slow.size());
  for (const std::string& a : answers) EXPECT_EQ(StatusOf(a), 408) << a.substr(0, 80);
  // A silent connection ends after the idle time without an answer.
  Raw idle(port());
  EXPECT_EQ(idle.ReadAll(8000), "");
  ExpectServiceAnswers();
}

TEST_F(AttackTest, HeaderFloodIsCutOffEarly) {
  ServerSettings s;
  s.maxHeadBytes = 16 * 1024;
  s.maxHeaderCount = 32;
  Start(s);
  struct Case {
    std::string line;
    const char* what;
  } cases[] = {{"X-Big: " + std::string(8000, 'a') + "\r\n", "long lines"}, {"X: y\r\n", "many short lines"}};
  for (const Case& c : cases) {
    Raw raw(port());
    raw.Send("GET /sys/userinfo HTTP/1.1\r\nHost: t\r\n");
    // Up to 64 MB offered; the service must answer long before.
    while (raw.sent() < (size_t(64) << 20) && !raw.Readable(0) && raw.Send(c.line)) {
    }
    size_t sent = raw.sent();
    std::string answer = raw.ReadAll(3000);
    EXPECT_EQ(StatusOf(answer), 431) << c.what << ": " << answer.substr(0, 80);
    EXPECT_NE(answer.find("\"success\":false"), std::string::npos) << c.what;
    EXPECT_LT(sent, size_t(8) << 20) << c.what;
  }
  ExpectServiceAnswers();
}

TEST_F(AttackTest, ChunkedBodyLimitHoldsWhileReading) {
  ServerSettings s;
  s.maxBodyBytes = 64 * 1024;
  Start(s);
  Raw raw(port());
  raw.Send("POST /sys/phcode HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n");
  std::string chunk = "4000\r\n" + std::string(0x4000, 'a') + "\r\n";
  while (raw.sent() < (size_t(400) << 20) && !raw.Readable(0) && raw.Send(chunk)) {
  }
  size_t sent = raw.sent();
  std::string answer = raw.ReadAll(3000);
  EXPECT_EQ(StatusOf(answer), 413) << answer.substr(0, 80);
  EXPECT_LT(sent, size_t(16) << 20);
  ExpectServiceAnswers();
}

TEST_F(AttackTest, AmbiguousLengthsAreRefusedAndNothingIsSmuggled) {
  Start(ServerSettings{});
  const std::string smuggled = "GET /sys/userinfo HTTP/1.1\r\nHost: t\r\n\r\n";
  struct Case {
    std::string request;
    int status;
    size_t answers;
  } cases[] = {
      {"POST /sys/phcode HTTP/1.1\r\nHost: t\r\nContent-Length: 3\r\nContent-Length: 40\r\n\r\nph=" + smuggled, 400, 1},
      {"POST /sys/phcode HTTP/1.1\r\nHost: t\r\nContent-Length: 40\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n" +
           smuggled,
       400, 1},
      // Pipelined requests that are well formed each get their answer.
      {smuggled + smuggled, 401, 2},
  };
  for (const Case& c : cases) {
    Raw raw(port());
    raw.Send(c.request);
    std::string answer = raw.ReadAll(c.answers == 2 ? 1000 : 3000);
    EXPECT_EQ(StatusOf(answer), c.status) << answer.substr(0, 200);
    EXPECT_EQ(Count(answer, "HTTP/1.1 "), c.answers) << answer;
  }
}

TEST_F(AttackTest, CodeRequestsAndLoginsAreLimitedPerAddressAndSlowedOverall) {
  ServerSettings s;
  s.rateWindowSeconds = 60;
  s.codeRequestsPerAddress = 2;
  s.codeRequestsOverall = 3;
  s.loginAttemptsPerAddress = 3;
  s.loginAttemptsOverall = 100;
  s.trustedProxy = "127.0.0.1";  // so one test machine can speak for several clients
  Start(s);
  using S = Step;
  Play({
      {0, "10.0.0.1", S::Code, "13800000001", 200, "an address's first"},
      {0, "10.0.0.1", S::Code, "13800000002", 200, "and second"},
      {0, "10.0.0.1", S::Code, "13800000003", 429, "this address has had its two"},
      {0, "10.0.0.2", S::Code, "13800000004", 200, "everybody has had three now"},
      {0, "10.0.0.2", S::Code, "13800000005", 429, "past the overall mark an address keeps only its first"},
      {0, "10.0.0.3", S::Code, "13800000005", 200, "which an address not seen yet still has"},
      {60, "10.0.0.1", S::Code, "13800000006", 200, "the next window"},
      // Guessing: three tries per address, then even the right code waits for the next window.
      {0, "10.0.0.9", S::Wrong, "13800000006", 401, "first guess"},
      {0, "10.0.0.9", S::Wrong, "13800000006", 401, "second guess"},
      {0, "10.0.0.9", S::Wrong, "13800000006", 401, "third guess"},
      {0, "10.0.0.9", S::Right, "13800000006", 429, "this address has had its three"},
      {0, "10.0.0.8", S::Right, "13800000006", 200, "another address logs in"},
  });
}

TEST_F(AttackTest, AddressesUsingUpTheOverallAllowanceShutNobodyOut) {
  ServerSettings s;
  s.codeRequestsPerAddress = 5;
  s.codeRequestsOverall = 30;
  s.loginAttemptsPerAddress = 5;
  s.loginAttemptsOverall = 30;
  s.trustedProxy = "127.0.0.1";
  Start(s);
  // Eight addresses ask for all they may, then try all the wrong codes they may: 40 of each against
  // overall allowances of 30.
  std::map<int, int> codes, logins;
  for (int a = 1; a <= 8; ++a) {
    std::string client = "10.0.1." + std::to_string(a);
    for (int k = 0; k < 5; ++k)
      ++codes[Play({0, client, Step::Code, "1390000" + std::to_string(1000 + a * 10 + k), 0, ""})];
    for (int k = 0; k < 5; ++k)
      ++logins[Play({0, client, Step::Wrong, "1390000" + std::to_string(1000 + a * 10 + k), 0, ""})];
  }
  // The last two addresses came after the mark: one code and three logins each.
  EXPECT_EQ(codes, (std::map<int, int>{{200, 32}, {429, 8}}));
  EXPECT_EQ(logins, (std::map<int, int>{{401, 36}, {429, 4}}));
  using S = Step;
  Play({
      {0, "10.0.2.1", S::Code, "13700000001", 200, "a new address gets its code"},
      {0, "10.0.2.1", S::Right, "13700000001", 200, "and logs in"},
      {0, "10.0.2.1", S::Code, "13700000002", 429, "but is held to its first code while the mark stands"},
      {0, "10.0.1.1", S::Code, "13700000003", 429, "as the crowd is held to its allowance"},
      {600, "10.0.1.1", S::Code, "13700000003", 200, "the next window starts afresh"},
  });
}

TEST_F(AttackTest, GuessingOneNumberIsBoundedWhateverTheAddresses) {
  ServerSettings s;
  s.codeRequestsPerNumber = 2;
  s.wrongCodesPerNumber = 3;
  s.codes.maxWrongTries = 5;  // more than the number's own allowance: the number's limit is the one tested
  s.trustedProxy = "127.0.0.1";
  Start(s);
  const std::string n = "13600000001", other = "13600000002", idle = "13600000003";
  using S = Step;
  Play({
      {0, "10.0.3.1", S::Code, n, 200, "a code for the number"},
      {0, "10.0.3.2", S::Code, n, 429, "asked again too soon: not sent, not counted"},
      {0, "10.0.3.3", S::Wrong, n, 401, "a guess from one address"},
      {0, "10.0.3.4", S::Wrong, n, 401, "from another"},
      {0, "10.0.3.5", S::Wrong, n, 401, "and a third"},
      {0, "10.0.3.6", S::Right, n, 429, "three wrong codes from anywhere: even the right one waits"},
      {0, "10.0.3.6", S::Code, other, 200, "other numbers are not held back"},
      {0, "10.0.3.6", S::Right, other, 200, "and log in"},
      {0, "10.0.3.7", S::Wrong, idle, 401, "a number without a code has nothing to guess"},
      {0, "10.0.3.8", S::Wrong, idle, 401, "so these tries"},
      {0, "10.0.3.9", S::Wrong, idle, 401, "do not count"},
      {0, "10.0.3.9", S::Code, idle, 200, "against it"},
      {0, "10.0.3.9", S::Right, idle, 200, "when its code comes"},
      {60, "10.0.3.10", S::Code, n, 200, "a second code for the number"},
      {0, "10.0.3.10", S::Right, n, 429, "does not renew its guesses"},
      {60, "10.0.3.11", S::Code, n, 429, "nor does a third code come in the window, whoever asks"},
      {600, "10.0.3.11", S::Code, n, 200, "the next window"},
      {0, "10.0.3.11", S::Right, n, 200, "gives the owner back the number"},
  });
}

// A crowd of slow connections from several addresses, each under its own limit, fills the gate.
TEST_F(AttackTest, SlowCrowdCannotKeepAQuickClientOut) {
  ServerSettings s;
  s.maxConnections = 40;
  s.maxConnectionsPerAddress = 8;
  s.requestSeconds = 60;  // the crowd is not cut off by deadlines while the test runs
  s.idleSeconds = 60;
  s.workers = 2;
  Start(s);
  // An upload in progress when the crowd arrives: it sends a lot and stays.
  Raw upload(port(), "127.0.0.30");
  ASSERT_TRUE(upload.connected());
  const std::string body(100000, 'a');
  upload.Send("POST /nowhere HTTP/1.1\r\nHost: t\r\nConnection: close\r\nContent-Length: " +
              std::to_string(body.size()) + "\r\n\r\n" + body.substr(0, body.size() / 2));
  ExpectServiceAnswers();  // the gate has read what the upload sent before this answer
  std::vector<std::unique_ptr<Raw>> crowd;
  auto join = [&](size_t i) {
    std::string from = "127.0.0." + std::to_string(11 + i % 10);
    crowd[i] = std::make_unique<Raw>(port(), from.c_str());
    ASSERT_TRUE(crowd[i]->connected()) << from;
    if (i % 2) crowd[i]->Send("POST /sys/phcode HTTP/1.1\r\nHost: t\r\n");  // half trickle, half wait
  };
  crowd.resize(60);
  for (size_t i = 0; i < crowd.size(); ++i) join(i);
  // The crowd reconnects whatever is closed, and a quick client still gets through each time.
  for (int round = 0; round < 5; ++round) {
    size_t closed = 0;
    for (size_t i = 0; i < crowd.size(); ++i) {
      if (crowd[i]->Readable(0)) {  // closed, or refused
        ++closed;
        join(i);
      } else if (i % 2) {
        crowd[i]->Send("X: y\r\n");
      }
    }
    if (round > 0) {
      EXPECT_GT(closed, 0u) << "round " << round;
    }
    ExpectServiceAnswers();
  }
  upload.Send(body.substr(body.size() / 2));
  EXPECT_EQ(StatusOf(upload.ReadAll(5000)), 404);
}

// Clients that open a new connection for each request are never turned away while each holds one open:
// a connection stops counting against its address once it is closed, refused, or answered for the last
// time. Half the clients say "Connection: close"; half close the connection themselves once answered.
TEST_F(AttackTest, ClientsConnectingPerRequestStayWithinTheirAddressLimit) {
  Start(ServerSettings{});  // 64 connections per address, as shipped
  constexpr int kClients = 50, kRequests = 60;
  std::mutex mutex;
  std::map<int, int> statuses;  // status (0: no answer) -> count
  std::vector<std::thread> clients;
  for (int c = 0; c < kClients; ++c) {
    clients.emplace_back([&, c] {
      std::map<int, int> mine;
      for (int i = 0; i < kRequests; ++i) {
        httplib::Client client("127.0.0.1", port());  // a new connection, closed with the client
        client.set_keep_alive(c % 2 == 1);
        client.set_connection_timeout(5);
        client.set_read_timeout(5);
        auto r = client.Get("/sys/userinfo");
        ++mine[r ? r->status : 0];
      }
      std::lock_guard<std::mutex> lock(mutex);
      for (auto [status, n] : mine) statuses[status] += n;
    });
  }
  for (auto& t : clients) t.join();
  EXPECT_EQ(statuses[503], 0);
  EXPECT_EQ(statuses[0], 0);
  EXPECT_EQ(statuses[401], kClients * kRequests);
}

// The limit counts the connections really open: the one past it is refused, and is let in again once
// another is closed.
TEST_F(AttackTest, AddressLimitRefusesTheConnectionPastItAndNoMore) {
  ServerSettings s;
  s.maxConnectionsPerAddress = 64;
  Start(s);
  const std::string get = "GET /sys/userinfo HTTP/1.1\r\nHost: t\r\n\r\n";
  const std::string getOnce = "GET /sys/userinfo HTTP/1.1\r\nHost: t\r\nConnection: close\r\n\r\n";
  std::vector<std::unique_ptr<Raw>> held;
  for (int i = 0; i < 64; ++i) {
    held.push_back(std::make_unique<Raw>(port(), "127.0.0.40"));
    ASSERT_TRUE(held.back()->connected());
  }
  // Each is taken in and served: none was refused.
  for (auto& h : held) {
    h->Send(get);
    std::string answer;
    while (Count(answer, "login error") == 0 && h->Readable(5000)) {
      char buf[1024];
      ssize_t n = recv(h->fd(), buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, size_t(n));
    }
    ASSERT_EQ(StatusOf(answer), 401);
  }
  Raw past(port(), "127.0.0.40");
  EXPECT_EQ(StatusOf(past.Exchange(getOnce)), 503);
  Raw other(port(), "127.0.0.41");  // another address has its own allowance
  EXPECT_EQ(StatusOf(other.Exchange(getOnce)), 401);
  // A refused connection no longer counts while it drains, and a closed one frees its place.
  held.pop_back();
  for (int i = 0; i < 3; ++i) {
    Raw again(port(), "127.0.0.40");
    EXPECT_EQ(StatusOf(again.Exchange(getOnce)), 401) << "connection " << i << " after one was closed";
  }
}

// The accepted socket of this process whose peer is the given local port.
int ServerSideSocket(int clientPort) {
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = readdir(dir)) {
    int fd = atoi(e->d_name);
    sockaddr_in peer{};
    socklen_t len = sizeof peer;
    if (fd > 2 && getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &len) == 0 && peer.sin_family == AF_INET &&
        ntohs(peer.sin_port) == clientPort) {
      found = fd;
    }
  }
  closedir(dir);
  return found;
}

TEST_F(AttackTest, KeptAliveConnectionsAnswerWithoutNagleDelays) {
  Start(ServerSettings{});
  Raw raw(port());
  sockaddr_in mine{};
  socklen_t len = sizeof mine;
  getsockname(raw.fd(), reinterpret_cast<sockaddr*>(&mine), &len);
  std::string get = "GET /sys/userinfo HTTP/1.1\r\nHost: t\r\n\r\n";
  for (int i = 0; i < 20; ++i) {
    raw.Send(get);
    std::string answer;
    while (Count(answer, "login error") == 0 && raw.Readable(2000)) {
      char buf[1024];
      ssize_t n = recv(raw.fd(), buf, sizeof buf, 0);
      if (n <= 0) break;
      answer.append(buf, size_t(n));
    }
    ASSERT_EQ(StatusOf(answer), 401) << "request " << i << " on the kept connection";
  }
  int server = ServerSideSocket(ntohs(mine.sin_port));
  ASSERT_GE(server, 0);
  int nodelay = 0;
  socklen_t size = sizeof nodelay;
  ASSERT_EQ(getsockopt(server, IPPROTO_TCP, TCP_NODELAY, &nodelay, &size), 0);
  EXPECT_EQ(nodelay, 1);
}

}  // namespace
}  // namespace quillet::server
