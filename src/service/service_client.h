#pragma once
// The one place Quillet speaks HTTP: blocking requests on libcurl's easy interface.
//
// A ServiceClient holds only its limits; create one per request (or per worker run) on any thread. The
// transport moves bytes: it neither converts text nor judges the service's JSON answers (see answer.h).
// Every operation except DownloadToFile returns libcurl's result; CURLE_OK means a complete HTTP answer
// arrived, whatever its status code.
#include <curl/curl.h>

#include <cstddef>
#include <string>

namespace quillet {

// Library-wide libcurl set-up. Start-up calls it before any request; it is idempotent and thread-safe,
// and ServiceClient calls it too so that no request can run before it. Never torn down.
void InitHttpTransport();

// Bounds of one request, in milliseconds. The defaults are the production values.
struct TransportLimits {
  long connectMs = 10'000;                  // every request
  long getMs = 60'000;                      // GetWithToken and DownloadToFile
  size_t maxBody = size_t(64) << 20;        // response bodies and downloaded files
  int maxRedirects = 5;                     // PostJson only
};

class ServiceClient {
 public:
  ServiceClient();
  explicit ServiceClient(const TransportLimits& limits);

  // GET with the "X-Access-Token:" header; no redirect following.
  CURLcode GetWithToken(const std::string& url, const std::string& token, std::string* body) const;
  // POST of a UTF-8 JSON body with the token; follows redirects to the same origin only. timeoutMs bounds
  // the whole transfer (each caller names its own: 20000, 30000 or 600000).
  CURLcode PostJson(const std::string& url, const std::string& token, const std::string& json, std::string* body,
                    long timeoutMs) const;
  // POST of a form body (values already URL-encoded by the caller); no token, no redirect following.
  // timeoutMs bounds the whole transfer.
  CURLcode PostForm(const std::string& url, const std::string& form, std::string* body, long timeoutMs) const;
  // GET into a file. The file appears (replacing an older one) only when a 2xx answer arrived in full;
  // otherwise nothing is left behind. True when the file was stored.
  bool DownloadToFile(const std::string& url, const std::string& path) const;

  const TransportLimits& limits() const { return limits_; }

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
};

}  // namespace quillet
