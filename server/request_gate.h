#pragma once
// The service's front door: owns the listening socket and every connection, and reads each request
// within limits before any route sees it. One thread waits on all connections at once, so slow or idle
// clients cost a socket and a small buffer but never a worker; a request gets a deadline for its head
// and body together; heads and bodies are capped while they arrive (RequestReader). Complete requests
// are answered on a pool of workers by the routes of an httplib::Server (RoutedServer), which reads
// the request from memory and writes its answer straight to the client. A full gate still takes a new
// client in: it closes the connection that has sent least for longest (idle and slow ones go first), so
// that a crowd holding connections open cannot keep a quick client out.
#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "server/request_reader.h"

namespace quillet::server {

// httplib's own request handling, fed one request at a time by the gate.
class RoutedServer : public httplib::Server {
 public:
  // Answers the request read from `stream`; `last` asks to end the connection after it, and `closed`
  // tells that it must not be reused.
  bool Answer(httplib::Stream& stream, bool last, bool& closed) {
    return process_request(stream, last, closed, [](httplib::Request&) {});
  }
};

struct GateSettings {
  std::string host = "127.0.0.1";
  int port = 0;
  int backlog = 128;
  size_t workers = 16;
  int64_t requestMs = 10000;  // a request's head and body must arrive within this
  int64_t idleMs = 5000;      // a kept-alive connection may wait this long for its next request
  size_t requestsPerConnection = 100;
  int64_t writeMs = 10000;  // an answer must be taken by the client within this
  size_t maxConnections = 512;
  size_t maxConnectionsPerAddress = 64;
  std::string trustedProxy;  // a peer at this address names its client in X-Real-IP
  RequestLimits limits;
};

class RequestGate {
 public:
  // Fills the answer to a request refused before routing (status set, body in the service's envelope).
  using RefusalBody = std::function<void(httplib::Response&)>;
  // One line per refusal: client address, status, reason.
  using RefusalLog = std::function<void(const std::string& address, int status, const std::string& reason)>;

  RequestGate(GateSettings settings, RoutedServer& routes, RefusalBody body, RefusalLog log);
  ~RequestGate();
  RequestGate(const RequestGate&) = delete;
  RequestGate& operator=(const RequestGate&) = delete;

  bool Bind(std::string* error);
  int port() const { return port_; }
  // Serves until Stop(); returns false when it could not run.
  bool Run();
  // Safe from any thread; Run() returns soon after.
  void Stop();
  bool running() const { return running_; }

 private:
  struct Connection;
  using ConnectionPtr = std::unique_ptr<Connection>;

  void AcceptAll(int64_t now);
  void ReadFrom(Connection& c, int64_t now);
  void Advance(ConnectionPtr& slot, int64_t now);
  void Refuse(Connection& c, int status, const std::string& reason, int64_t now);
  // Closes one connection the loop holds to make room for a new one; false when it holds none.
  bool MakeRoom(int64_t now);
  void Serve(Connection* c);
  void TakeReturned(int64_t now);
  void Close(ConnectionPtr& slot);
  // A connection counts against its address while the loop holds it open for a request; not while a
  // worker answers it (workers are few), and no more once it is refused or closed.
  void Count(Connection& c);
  void Uncount(Connection& c);
  // Closes the connections of `peer` whose client has gone; true when the address is then within its limit.
  bool ForgetClosed(const std::string& peer);
  void Wake();

  GateSettings settings_;
  RoutedServer& routes_;
  RefusalBody refusalBody_;
  RefusalLog refusalLog_;
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::atomic<bool> running_{false};
  int64_t acceptPausedUntil_ = 0;

  std::vector<ConnectionPtr> connections_;    // owned by the loop thread; null while a worker has it
  std::map<std::string, size_t> perAddress_;  // owned by the loop thread (Count)
  std::unique_ptr<httplib::ThreadPool> workers_;
  std::mutex returnedMutex_;
  std::deque<Connection*> returned_;  // from workers, to be kept open; workers close the others
};

}  // namespace quillet::server
