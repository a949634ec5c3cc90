#pragma once
// Peers for transport tests: cpp-httplib routes of the test's own, and a bare socket server that
// records requests byte for byte (header lines exactly as they crossed the wire) or never answers.
#include <httplib.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace quillet::test {

// An httplib server on an ephemeral loopback port, serving on its own thread until destroyed.
class RouteServer {
 public:
  RouteServer() = default;
  ~RouteServer();
  httplib::Server& http() { return http_; }
  // Binds and starts serving; the routes must be set before.
  void Start();
  int port() const { return port_; }
  std::string Url(const std::string& path) const;

 private:
  httplib::Server http_;
  std::thread thread_;
  std::atomic<bool> ended_{false};
  int port_ = -1;
};

// A socket server on an ephemeral loopback port. In recording mode it accepts connections, reads one
// request each (head and Content-Length body), keeps its raw bytes and answers `reply`. In silent mode
// it listens but never accepts, so a client's request is never answered.
class RawServer {
 public:
  enum class Mode { Record, Silent };
  explicit RawServer(Mode mode, std::string reply =
                                    "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n"
                                    "Connection: close\r\n\r\n{}");
  ~RawServer();
  int port() const { return port_; }
  std::string Url(const std::string& path) const;
  std::vector<std::string> Requests();

 private:
  void Serve();
  void Handle(int fd);

  Mode mode_;
  std::string reply_;
  int listen_fd_ = -1;
  int port_ = -1;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::mutex mutex_;
  std::vector<std::string> requests_;
};

// A loopback port nobody listens on (bound once, then released).
int UnusedPort();

// The head lines of a raw request, without their CRLF; the body after the blank line.
std::vector<std::string> HeadLines(const std::string& request);
std::string BodyOf(const std::string& request);

}  // namespace quillet::test
