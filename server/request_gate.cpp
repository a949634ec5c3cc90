#include "server/request_gate.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>

namespace quillet::server {
namespace {

constexpr size_t kReadChunk = 64 * 1024;
constexpr int64_t kDrainMs = 2000;  // after a refusal, what the client still sends is read and dropped
constexpr size_t kMaxDrainBytes = size_t(16) << 20;

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::string AddressText(const sockaddr_storage& addr) {
  char host[NI_MAXHOST] = "";
  if (getnameinfo(reinterpret_cast<const sockaddr*>(&addr), sizeof addr, host, sizeof host, nullptr, 0,
                  NI_NUMERICHOST) != 0)
    return "?";
  std::string text = host;
  if (text.rfind("::ffff:", 0) == 0) text = text.substr(7);  // IPv4 clients of a dual-stack socket
  return text;
}

const char* StatusText(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 400:
      return "Bad Request";
    case 408:
      return "Request Timeout";
    case 413:
      return "Payload Too Large";
    case 414:
      return "URI Too Long";
    case 417:
      return "Expectation Failed";
    case 431:
      return "Request Header Fields Too Large";
    case 501:
      return "Not Implemented";
    case 503:
      return "Service Unavailable";
    case 505:
      return "HTTP Version Not Supported";
    default:
      return "Error";
  }
}

// Writes all of `data` unless the client takes longer than the deadline.
bool WriteAll(int fd, const char* data, size_t size, int64_t deadline) {
  while (size > 0) {
    ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
    if (n > 0) {
      data += n;
      size -= size_t(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return false;
    int64_t left = deadline - NowMs();
    if (left <= 0) return false;
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, int(std::min<int64_t>(left, 1000))) < 0 && errno != EINTR) return false;
  }
  return true;
}

// A request already read in full, answered to the client's socket.
class BufferedStream : public httplib::Stream {
 public:
  BufferedStream(const std::string& request, int fd, std::string address, int64_t writeMs)
      : request_(request), fd_(fd), address_(std::move(address)), writeMs_(writeMs) {}
  bool is_readable() const override { return offset_ < request_.size(); }
  bool is_writable() const override { return ok_; }
  ssize_t read(char* ptr, size_t size) override {
    size_t n = std::min(size, request_.size() - offset_);
    std::memcpy(ptr, request_.data() + offset_, n);
    offset_ += n;
    return ssize_t(n);
  }
  ssize_t write(const char* ptr, size_t size) override {
    if (!ok_) return -1;
    ok_ = WriteAll(fd_, ptr, size, NowMs() + writeMs_);
    return ok_ ? ssize_t(size) : -1;
  }
  void get_remote_ip_and_port(std::string& ip, int& port) const override {
    ip = address_;
    port = 0;
  }
  void get_local_ip_and_port(std::string& ip, int& port) const override {
    ip.clear();
    port = 0;
  }
  socket_t socket() const override { return fd_; }
  bool ok() const { return ok_; }

 private:
  const std::string& request_;
  size_t offset_ = 0;
  int fd_;
  std::string address_;
  int64_t writeMs_;
  bool ok_ = true;
};

}  // namespace

struct RequestGate::Connection {
  Connection(int fd, std::string peer, const RequestLimits& limits) : fd(fd), peer(std::move(peer)), reader(limits) {}
  enum class Mode { Reading, Draining };
  int fd;
  std::string peer;
  std::string client;  // whom the request is for: the peer, or the client a trusted proxy names
  std::string in;      // read but not yet taken by the reader
  RequestReader reader;
  Mode mode = Mode::Reading;
  int64_t waitingSince = 0;
  // Since it was accepted or last answered, and what it has sent since: the connections that send
  // least for longest make room when the gate is full.
  int64_t since = 0;
  size_t received = 0;
  bool continueSent = false;
  size_t served = 0;
  size_t drained = 0;
  bool counted = false;  // in perAddress_
};

RequestGate::RequestGate(GateSettings settings, RoutedServer& routes, RefusalBody body, RefusalLog log)
    : settings_(std::move(settings)), routes_(routes), refusalBody_(std::move(body)), refusalLog_(std::move(log)) {}

RequestGate::~RequestGate() {
  Stop();
  for (int fd : {listenFd_, wakeFds_[0], wakeFds_[1]}) {
    if (fd >= 0) ::close(fd);
  }
}

bool RequestGate::Bind(std::string* error) {
  auto fail = [&](const std::string& why) {
    if (error) *error = "cannot listen on " + settings_.host + ":" + std::to_string(settings_.port) + ": " + why;
    return false;
  };
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
  addrinfo* found = nullptr;
  std::string service = std::to_string(settings_.port);
  if (int rc = getaddrinfo(settings_.host.c_str(), service.c_str(), &hints, &found); rc != 0)
    return fail(gai_strerror(rc));
  std::string why = "no usable address";
  for (addrinfo* a = found; a && listenFd_ < 0; a = a->ai_next) {
    int fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
    if (fd < 0) continue;
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    if (::bind(fd, a->ai_addr, a->ai_addrlen) == 0 && ::listen(fd, settings_.backlog) == 0) {
      listenFd_ = fd;
    } else {
      why = std::strerror(errno);
      ::close(fd);
    }
  }
  freeaddrinfo(found);
  if (listenFd_ < 0) return fail(why);
  sockaddr_storage bound{};
  socklen_t len = sizeof bound;
  getsockname(listenFd_, reinterpret_cast<sockaddr*>(&bound), &len);
  port_ = ntohs(bound.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port
                                            : reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
  if (::pipe2(wakeFds_, O_CLOEXEC | O_NONBLOCK) != 0) return fail(std::strerror(errno));
  return true;
}

void RequestGate::Wake() {
  char b = 1;
  if (wakeFds_[1] >= 0) (void)!::write(wakeFds_[1], &b, 1);
}

void RequestGate::Stop() {
  stop_ = true;
  Wake();
}

bool RequestGate::Run() {
  if (listenFd_ < 0) return false;
  workers_ = std::make_unique<httplib::ThreadPool>(std::max<size_t>(1, settings_.workers));
  running_ = true;
  std::vector<pollfd> polls;
  while (!stop_) {
    int64_t now = NowMs();
    polls.clear();
    bool listening = now >= acceptPausedUntil_;
    polls.push_back({wakeFds_[0], POLLIN, 0});
    polls.push_back({listening ? listenFd_ : -1, POLLIN, 0});
    int64_t next = now + 1000;
    for (auto& c : connections_) {
      polls.push_back({c->fd, POLLIN, 0});
      int64_t deadline = c->mode == Connection::Mode::Draining   ? c->waitingSince + kDrainMs
                         : c->reader.started() || !c->in.empty() ? c->waitingSince + settings_.requestMs
                                                                 : c->waitingSince + settings_.idleMs;
      next = std::min(next, deadline);
    }
    if (::poll(polls.data(), polls.size(), int(std::max<int64_t>(0, next - now))) < 0 && errno != EINTR) break;
    now = NowMs();
    if (polls[0].revents) {
      char buf[256];
      while (::read(wakeFds_[0], buf, sizeof buf) > 0) {
      }
    }
    // Connections are looked at in the order polled; those added below come after.
    size_t polled = polls.size() - 2;
    for (size_t i = 0; i < polled && i < connections_.size(); ++i) {
      ConnectionPtr& slot = connections_[i];
      if (!slot) continue;
      if (polls[i + 2].revents) ReadFrom(*slot, now);
      if (slot->fd < 0) {
        Close(slot);
        continue;
      }
      if (slot->mode == Connection::Mode::Reading) Advance(slot, now);
      if (!slot) continue;
      bool waiting = !slot->reader.started() && slot->in.empty();
      if (slot->mode == Connection::Mode::Draining) {
        if (now >= slot->waitingSince + kDrainMs || slot->drained > kMaxDrainBytes) Close(slot);
      } else if (waiting && now >= slot->waitingSince + settings_.idleMs) {
        Close(slot);  // an idle connection ends without a word
      } else if (!waiting && now >= slot->waitingSince + settings_.requestMs) {
        Refuse(*slot, 408, "request not complete in time", now);
      }
    }
    connections_.erase(std::remove(connections_.begin(), connections_.end(), nullptr), connections_.end());
    TakeReturned(now);
    if (polls[1].revents) AcceptAll(now);
  }
  running_ = false;
  // Workers finish what they answer; then every connection closes.
  workers_->shutdown();
  TakeReturned(NowMs());
  for (auto& slot : connections_) Close(slot);
  connections_.clear();
  return true;
}

void RequestGate::AcceptAll(int64_t now) {
  for (int i = 0; i < 64; ++i) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd < 0) {
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) acceptPausedUntil_ = now + 100;
      return;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // answers leave at once, kept alive or not
    std::string peer = AddressText(addr);
    bool trusted = !settings_.trustedProxy.empty() && peer == settings_.trustedProxy;
    // A full gate still takes a newcomer: a client that connects and asks at once is served, whoever
    // holds the other connections open without using them.
    while (connections_.size() >= std::max<size_t>(1, settings_.maxConnections) && MakeRoom(now)) {
    }
    auto conn = std::make_unique<Connection>(fd, peer, settings_.limits);
    conn->waitingSince = now;
    conn->since = now;
    Count(*conn);
    connections_.push_back(std::move(conn));
    if (!trusted && perAddress_[peer] > settings_.maxConnectionsPerAddress && !ForgetClosed(peer)) {
      Refuse(*connections_.back(), 503, "too many connections", now);
    }
  }
}

bool RequestGate::ForgetClosed(const std::string& peer) {
  // A client closes one connection before it opens the next, so its end has usually arrived: a peek
  // finds the connections it has left even when the loop has not read their end yet.
  for (auto& slot : connections_) {
    if (!slot || slot->peer != peer || !slot->counted || slot == connections_.back()) continue;
    char byte;
    ssize_t n = ::recv(slot->fd, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) Close(slot);
  }
  connections_.erase(std::remove(connections_.begin(), connections_.end(), nullptr), connections_.end());
  return perAddress_[peer] <= settings_.maxConnectionsPerAddress;
}

bool RequestGate::MakeRoom(int64_t now) {
  // Refused connections go first: their answer is written and they only wait for the client to go.
  // Then the one that has sent least for its time: idle ones, longest idle first, and tricklers. Rates
  // (bytes+1)/(ms+1) are compared by cross products to stay in integers; both factors are held below
  // 2^32, far above what one request may send or last.
  auto rank = [now](const Connection& a, const Connection& b) {
    bool drainingA = a.mode == Connection::Mode::Draining, drainingB = b.mode == Connection::Mode::Draining;
    if (drainingA != drainingB) return drainingA;
    if (drainingA) return a.waitingSince < b.waitingSince;
    auto small = [](uint64_t v) { return std::min<uint64_t>(v, UINT32_MAX - 1) + 1; };
    uint64_t ageA = small(uint64_t(std::max<int64_t>(0, now - a.since)));
    uint64_t ageB = small(uint64_t(std::max<int64_t>(0, now - b.since)));
    uint64_t rateA = small(a.received) * ageB;
    uint64_t rateB = small(b.received) * ageA;
    if (rateA != rateB) return rateA < rateB;
    return a.since < b.since;
  };
  // Only connections the loop holds are here; those a worker answers are not closed under it.
  auto victim = connections_.end();
  for (auto it = connections_.begin(); it != connections_.end(); ++it) {
    if (*it && (victim == connections_.end() || rank(**it, **victim))) victim = it;
  }
  if (victim == connections_.end()) return false;
  Close(*victim);
  connections_.erase(victim);
  return true;
}

void RequestGate::ReadFrom(Connection& c, int64_t now) {
  char buf[kReadChunk];
  ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
  if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
    ::close(c.fd);
    c.fd = -1;
    return;
  }
  if (n < 0) return;
  c.received += size_t(n);
  if (c.mode == Connection::Mode::Draining) {
    c.drained += size_t(n);
    return;
  }
  if (c.in.empty() && !c.reader.started()) c.waitingSince = now;  // the request's clock starts at its first byte
  c.in.append(buf, size_t(n));
}

void RequestGate::Advance(ConnectionPtr& slot, int64_t now) {
  Connection& c = *slot;
  if (c.in.empty()) return;
  size_t used = c.reader.Feed(c.in);
  c.in.erase(0, used);
  switch (c.reader.state()) {
    case RequestReader::State::Reading:
      if (c.reader.wantsContinue() && !c.continueSent) {
        static const char kContinue[] = "HTTP/1.1 100 Continue\r\n\r\n";
        c.continueSent = true;
        WriteAll(c.fd, kContinue, sizeof kContinue - 1, now + 100);
      }
      return;
    case RequestReader::State::Refused:
      Refuse(c, c.reader.refusalStatus(), c.reader.refusalReason(), now);
      return;
    case RequestReader::State::Complete:
      break;
  }
  c.client = c.peer;
  if (!settings_.trustedProxy.empty() && c.peer == settings_.trustedProxy) {
    std::string named = c.reader.header("X-Real-IP");
    if (!named.empty() && named.size() <= 64) c.client = named;
  }
  // Its client may go and connect again as soon as it reads the answer, before the worker is back.
  Uncount(c);
  Connection* handed = slot.release();
  workers_->enqueue([this, handed] { Serve(handed); });
}

void RequestGate::Serve(Connection* c) {
  BufferedStream stream(c->reader.request(), c->fd, c->client, settings_.writeMs);
  bool closed = false;
  bool last = ++c->served >= settings_.requestsPerConnection;
  bool answered = routes_.Answer(stream, last, closed);
  bool keep = answered && !closed && !last && stream.ok();
  if (!keep) {
    ::close(c->fd);
    delete c;
    return;
  }
  {
    std::lock_guard<std::mutex> lock(returnedMutex_);
    returned_.push_back(c);
  }
  Wake();
}

void RequestGate::TakeReturned(int64_t now) {
  std::deque<Connection*> back;
  {
    std::lock_guard<std::mutex> lock(returnedMutex_);
    back.swap(returned_);
  }
  for (Connection* raw : back) {
    ConnectionPtr conn(raw);
    if (stop_) {
      Close(conn);
      continue;
    }
    conn->reader.Reset();
    conn->continueSent = false;
    conn->waitingSince = now;
    conn->since = now;
    conn->received = 0;
    // A client that closed its end right after the answer is not counted again.
    ReadFrom(*conn, now);
    if (conn->fd < 0) {
      Close(conn);
      continue;
    }
    Count(*conn);
    connections_.push_back(std::move(conn));
    Advance(connections_.back(), now);  // a request sent right behind the last one
    if (!connections_.back()) connections_.pop_back();
  }
}

void RequestGate::Refuse(Connection& c, int status, const std::string& reason, int64_t now) {
  httplib::Response res;
  res.status = status;
  if (refusalBody_) refusalBody_(res);
  std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
  std::string type = res.get_header_value("Content-Type");
  if (!type.empty()) head += "Content-Type: " + type + "\r\n";
  head += "Content-Length: " + std::to_string(res.body.size()) + "\r\nConnection: close\r\n\r\n";
  std::string text = head + res.body;
  WriteAll(c.fd, text.data(), text.size(), now + 200);
  if (refusalLog_) refusalLog_(c.peer, status, reason);
  // Closing with unread input would reset the connection and could lose the answer on its way.
  ::shutdown(c.fd, SHUT_WR);
  Uncount(c);  // it only waits for the client to go
  c.mode = Connection::Mode::Draining;
  c.waitingSince = now;
  c.in.clear();
}

void RequestGate::Close(ConnectionPtr& slot) {
  if (!slot) return;
  if (slot->fd >= 0) ::close(slot->fd);
  Uncount(*slot);
  slot.reset();
}

void RequestGate::Count(Connection& c) {
  if (c.counted) return;
  ++perAddress_[c.peer];
  c.counted = true;
}

void RequestGate::Uncount(Connection& c) {
  if (!c.counted) return;
  auto it = perAddress_.find(c.peer);
  if (it != perAddress_.end() && --it->second == 0) perAddress_.erase(it);
  c.counted = false;
}

}  // namespace quillet::server
