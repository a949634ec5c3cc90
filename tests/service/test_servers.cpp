/*
 * Gives client tests two kinds of HTTP peer on loopback ports that the system picks, plus helpers
 * that split a raw request into head lines and body. The route server runs httplib on a background
 * thread, and its start returns only once that thread is accepting or has ended. The raw server's
 * thread takes one connection at a time, reads a request, stores its bytes under a mutex and then
 * sends a fixed reply. Both destructors signal their thread to stop and join it before the members
 * it uses go away.
 */
#include "test_servers.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <stdexcept>

namespace quillet::test {
namespace {
// Port 0 makes the system choose a free port, and getsockname reads back which one it was. The
// caller owns the returned descriptor and must close it; on failure the function closes it itself
// and throws.
int ListenLoopback(int* port) {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  if (fd < 0) throw std::runtime_error("socket");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = 0;
  if (bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || listen(fd, 16) != 0) {
    close(fd);
    throw std::runtime_error("bind/listen");
  }
  socklen_t len = sizeof addr;
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  *port = ntohs(addr.sin_port);
  return fd;
}
}  // namespace

RouteServer::~RouteServer() {
  // The thread leaves listen_after_bind only after stop, so joining first would wait forever. If
  // Start was never called or threw, there is no thread to join.
  http_.stop();
  if (thread_.joinable()) thread_.join();
}

void RouteServer::Start() {
  port_ = http_.bind_to_any_port("127.0.0.1");
  if (port_ < 0) throw std::runtime_error("cannot bind route server");
  thread_ = std::thread([this] {
    http_.listen_after_bind();
    // Ends the wait in Start when listening fails at once and is_running never becomes true.
    ended_ = true;
  });
  // stop() only acts once the accept loop runs.
  while (!http_.is_running() && !ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string RouteServer::Url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(port_) + path;
}

RawServer::RawServer(Mode mode, std::string reply) : mode_(mode), reply_(std::move(reply)) {
  listen_fd_ = ListenLoopback(&port_);
  // The thread starts in the constructor's body, when all members exist; mutex_ and requests_ are
  // declared after thread_, so starting it in the initialiser list could let Serve use them too
  // early. Silent mode starts no thread, and clients wait in the listen backlog.
  if (mode_ == Mode::Record) thread_ = std::thread([this] { Serve(); });
}

RawServer::~RawServer() {
  stop_ = true;
  // Joining comes before the close so that Serve never polls or accepts on a closed descriptor.
  if (thread_.joinable()) thread_.join();
  close(listen_fd_);
}

std::string RawServer::Url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

std::vector<std::string> RawServer::Requests() {
  std::lock_guard<std::mutex> lock(mutex_);
  return requests_;
}

void RawServer::Serve() {
  while (!stop_) {
    pollfd p{listen_fd_, POLLIN, 0};
    // The 20 ms limit lets the loop look at stop_ regularly even when no client connects.
    if (poll(&p, 1, 20) <= 0) continue;
    int fd = accept(listen_fd_, nullptr, nullptr);
    if (fd < 0) continue;
    Handle(fd);
    close(fd);
  }
}

// Reads until the head and the announced body are in, the peer closes, a read fails, or 2 seconds
// pass without data. Whatever arrived by then is recorded, even if incomplete, and the reply is
// still sent.
void RawServer::Handle(int fd) {
  std::string data;
  char buf[4096];
  size_t headEnd = std::string::npos;
  size_t want = 0;
  while (true) {
    pollfd p{fd, POLLIN, 0};
    if (poll(&p, 1, 2000) <= 0) break;
    ssize_t n = read(fd, buf, sizeof buf);
    if (n <= 0) break;
    data.append(buf, size_t(n));
    if (headEnd == std::string::npos && (headEnd = data.find("\r\n\r\n")) != std::string::npos) {
      // The total is computed once, when the blank line first appears. With the blank line found
      // at offset 60 and Content-Length 5, it is 60 + 4 + 5 = 69 bytes.
      want = headEnd + 4;
      for (const std::string& line : HeadLines(data)) {
        // Header names are case-insensitive, hence strncasecmp; 15 is the length of the name with
        // its colon, and strtoul skips the space after it.
        if (line.size() > 15 && strncasecmp(line.c_str(), "Content-Length:", 15) == 0) {
          want += std::strtoul(line.c_str() + 15, nullptr, 10);
        }
      }
    }
    if (headEnd != std::string::npos && data.size() >= want) break;
  }
  {
    // Recording before the reply is written guarantees that a client holding its answer finds its
    // request in Requests.
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.push_back(data);
  }
  ssize_t ignored = write(fd, reply_.data(), reply_.size());
  (void)ignored;
}

int UnusedPort() {
  int port = 0;
  int fd = ListenLoopback(&port);
  close(fd);
  return port;
}

std::vector<std::string> HeadLines(const std::string& request) {
  std::vector<std::string> lines;
  size_t end = request.find("\r\n\r\n");
  // Without a blank line end is npos and substr takes the whole text as head.
  std::string head = request.substr(0, end);
  size_t start = 0;
  while (start <= head.size()) {
    size_t eol = head.find("\r\n", start);
    if (eol == std::string::npos) eol = head.size();
    lines.push_back(head.substr(start, eol - start));
    // Past the last line start becomes head.size() + 2, which ends the loop. An empty request
    // gives one empty line, not an empty list.
    start = eol + 2;
  }
  return lines;
}

std::string BodyOf(const std::string& request) {
  size_t end = request.find("\r\n\r\n");
  return end == std::string::npos ? "" : request.substr(end + 4);
}

}  // namespace quillet::test
