#pragma once
// The one place Quillet speaks HTTP: blocking requests on libcurl's easy interface.
//
// A ServiceClient holds only its limits; create one per request (or per worker run) on any thread. The
// transport moves bytes: it neither converts text nor judges the service's JSON answers (see reply.h).
// Every operation except DownloadToFile returns a Transfer; kOk means a complete HTTP answer arrived,
// whatever its status code. libcurl stays inside this folder's .cpp files.
#include <atomic>
#include <cstddef>
#include <string>

namespace quillet {

// How a request ended, as far as the transport can tell.
enum class Transfer {
  kOk,             // a complete HTTP answer arrived
  kTimedOut,       // the time-out passed before the answer was complete
  kNoConnection,   // the host could not be resolved or reached
  kTooLarge,       // the answer passed TransportLimits::maxBody
  kUntrustedPeer,  // TLS: the peer's certificate or name did not verify
  kStopped,        // the client's stop flag was set
  kFailed,         // anything else (bad address, refused scheme, broken connection, ...)
};
// A short English text for logs.
const char* TransferText(Transfer transfer);

// Loads and sets up libcurl now rather than at the first request (which does it anyway); idempotent and
// thread-safe. Never torn down. Not for start-up: the viewer's first page should not wait for libcurl.
void InitHttpTransport();

// Bounds of one request, in milliseconds. The defaults are the production values.
struct TransportLimits {
  long connectMs = 10'000;            // every request
  long getMs = 60'000;                // GetWithToken and DownloadToFile
  size_t maxBody = size_t(64) << 20;  // response bodies and downloaded files
  int maxRedirects = 5;               // PostJson only
};

class ServiceClient {
 public:
  ServiceClient();
  explicit ServiceClient(const TransportLimits& limits);
  // A client whose requests end early (as kFailed, within about a second) once *stop becomes true: a
  // worker hands it its job's stop flag so that closing a window does not wait out a time-out. The flag
  // must outlive the client.
  explicit ServiceClient(const std::atomic<bool>* stop, const TransportLimits& limits = {});

  // GET with the "X-Access-Token:" header; no redirect following.
  Transfer GetWithToken(const std::string& url, const std::string& token, std::string* body) const;
  // POST of a UTF-8 JSON body with the token; follows redirects to the same origin only. timeoutMs bounds
  // the whole transfer (each caller names its own: 20000, 30000 or 600000).
  Transfer PostJson(const std::string& url, const std::string& token, const std::string& json, std::string* body,
                    long timeoutMs) const;
  // POST of a form body (values already URL-encoded by the caller); the token header only when a token is
  // given; no redirect following. timeoutMs bounds the whole transfer.
  Transfer PostForm(const std::string& url, const std::string& form, std::string* body, long timeoutMs,
                    const std::string& token = {}) const;
  // GET into a file. The file appears (replacing an older one) only when a 2xx answer arrived in full;
  // otherwise nothing is left behind. True when the file was stored.
  bool DownloadToFile(const std::string& url, const std::string& path) const;

  const TransportLimits& limits() const { return limits_; }
  // The stop flag given at construction, or null.
  const std::atomic<bool>* stopFlag() const { return stop_; }

  // Write callback of the body-returning operations: appends the bytes to sink->body unless that would pass
  // sink->limit bytes received in this transfer, in which case the transfer is refused (returns 0).
  struct Sink {
    std::string* body;
    size_t limit;
    size_t received = 0;
  };
  static size_t AppendResponse(char* data, size_t size, size_t count, void* sink);

 private:
  TransportLimits limits_;
  const std::atomic<bool>* stop_ = nullptr;
};

}  // namespace quillet
