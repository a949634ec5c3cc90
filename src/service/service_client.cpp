/*
 * Sends the service's HTTP requests through the libcurl table and reports each outcome as a
 * Transfer value, or as a bool for downloads. Each request gets its own handle from NewHandle,
 * which sets the shared limits and the stop flag, then adds its headers, body and a sink that
 * counts the received bytes against the size limit. The HTTP status decides nothing for
 * GetWithToken and PostForm, which pass the body on; PostJson uses it to spot redirects and
 * DownloadToFile to accept the file.
 */
#include "service/service_client.h"

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <memory>
#include <mutex>

#include "service/curl_library.h"

namespace quillet {
namespace {

// libcurl once loaded; every way into it (NewHandle, MakeHeaders, Origin) first checks Curl(), which loads it.
const CurlLibrary& Lib() { return *Curl(); }

// unique_ptr calls a deleter only for a non-null pointer, and such a pointer exists only once the
// library is loaded, so Lib() can be used here without a check. The same holds for the two
// deleters below.
struct EasyDeleter {
  void operator()(CURL* h) const { Lib().easy_cleanup(h); }
};
struct ListDeleter {
  void operator()(curl_slist* l) const { Lib().slist_free_all(l); }
};
struct UrlDeleter {
  void operator()(CURLU* u) const { Lib().url_cleanup(u); }
};
using Easy = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, ListDeleter>;

HeaderList MakeHeaders(std::initializer_list<std::string> lines) {
  if (!Curl()) return nullptr;
  curl_slist* list = nullptr;
  for (const std::string& line : lines) {
    // slist_append copies the text, so the temporary strings may go afterwards. On failure it
    // returns null and leaves the old list alone, which is why that list is freed here.
    curl_slist* next = Lib().slist_append(list, line.c_str());
    if (!next) {
      Lib().slist_free_all(list);
      return nullptr;
    }
    list = next;
  }
  return HeaderList(list);
}

// libcurl drops a custom header written "Name:" with nothing after it; "Name;" sends it empty.
std::string TokenHeader(const std::string& token) {
  return token.empty() ? std::string("X-Access-Token;") : "X-Access-Token:" + token;
}

// Progress callback: a non-zero return aborts the transfer once the caller's stop flag is set.
int StopWhenAsked(void* stop, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0;
}

// Options every request shares: only http(s), bounded connect, verified TLS, bounded size, no signals
// (several threads run requests at once).
Easy NewHandle(const std::string& url, const TransportLimits& limits, const std::atomic<bool>* stop) {
  if (!Curl()) return nullptr;
  Easy h(Lib().easy_init());
  if (!h) return h;
  CURL* c = h.get();
  // The remaining options go without a check, but without its URL the handle is useless, so this
  // failure ends the request.
  if (Lib().easy_setopt(c, CURLOPT_URL, url.c_str()) != CURLE_OK) return nullptr;
  Lib().easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  Lib().easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  Lib().easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, limits.connectMs);
  Lib().easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
  Lib().easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
  // This limit works on the length the server announces; the sinks count the bytes that really
  // arrive, which also covers answers without a length.
  Lib().easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(limits.maxBody));
  if (stop) {
    // The flag is read through a plain pointer during the transfer, so its owner must keep it
    // alive until the request returns.
    Lib().easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &StopWhenAsked);
    Lib().easy_setopt(c, CURLOPT_XFERINFODATA, stop);
    // libcurl calls the progress callback only when NOPROGRESS is switched off; without this line
    // the stop flag would have no effect.
    Lib().easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  }
  return h;
}

std::string UrlPart(CURLU* u, CURLUPart part) {
  char* text = nullptr;
  // CURLU_DEFAULT_PORT fills in the scheme's port when the address names none, so https without a
  // port compares equal to https with port 443.
  if (Lib().url_get(u, part, &text, CURLU_DEFAULT_PORT) != CURLUE_OK || !text) return {};
  std::string out(text);
  // The text was allocated by libcurl and must go back through its own free function.
  Lib().free(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return char(std::tolower(c)); });
  return out;
}

// Gives scheme, host and port in lower case, or an empty string when the address can't be parsed.
// SameOrigin refuses an empty origin, so two unreadable addresses don't count as equal.
std::string Origin(const std::string& url) {
  if (!Curl()) return {};
  std::unique_ptr<CURLU, UrlDeleter> u(Lib().url());
  if (!u || Lib().url_set(u.get(), CURLUPART_URL, url.c_str(), 0) != CURLUE_OK) return {};
  return UrlPart(u.get(), CURLUPART_SCHEME) + "://" + UrlPart(u.get(), CURLUPART_HOST) + ":" +
         UrlPart(u.get(), CURLUPART_PORT);
}

// The token header travels with a followed post, so it may only go back to the same scheme, host and port.
bool SameOrigin(const std::string& a, const std::string& b) {
  std::string oa = Origin(a);
  return !oa.empty() && oa == Origin(b);
}

bool IsRedirect(long status) {
  return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

void SetSink(CURL* c, ServiceClient::Sink* sink) {
  Lib().easy_setopt(c, CURLOPT_WRITEFUNCTION, &ServiceClient::AppendResponse);
  Lib().easy_setopt(c, CURLOPT_WRITEDATA, sink);
}

// Counts what has been written to the file. WriteToFile keeps written at or below limit, so the
// subtraction there can't wrap.
struct FileSink {
  FILE* file;
  size_t limit;
  size_t written = 0;
};

size_t WriteToFile(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<FileSink*>(user);
  // Guards the multiplication below against overflow. Returning a count other than the one offered
  // makes libcurl end the transfer with a write error.
  if (size != 0 && count > SIZE_MAX / size) return 0;
  size_t n = size * count;
  if (n > sink->limit - sink->written) return 0;
  if (n && std::fwrite(data, 1, n, sink->file) != n) return 0;
  sink->written += n;
  return n;
}

}  // namespace

// Reduces libcurl's codes to the few outcomes callers tell apart; a code not listed becomes
// kFailed. A stop through the flag arrives as CURLE_ABORTED_BY_CALLBACK, because StopWhenAsked
// returned non-zero.
static Transfer FromCurl(CURLcode rc) {
  switch (rc) {
    case CURLE_OK:
      return Transfer::kOk;
    case CURLE_OPERATION_TIMEDOUT:
      return Transfer::kTimedOut;
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_COULDNT_RESOLVE_PROXY:
    case CURLE_COULDNT_CONNECT:
      return Transfer::kNoConnection;
    case CURLE_FILESIZE_EXCEEDED:
    case CURLE_WRITE_ERROR:
      return Transfer::kTooLarge;  // the sink refuses bytes only past the limit
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE:
      return Transfer::kUntrustedPeer;
    case CURLE_ABORTED_BY_CALLBACK:
      return Transfer::kStopped;
    default:
      return Transfer::kFailed;
  }
}

const char* TransferText(Transfer transfer) {
  switch (transfer) {
    case Transfer::kOk:
      return "ok";
    case Transfer::kTimedOut:
      return "timed out";
    case Transfer::kNoConnection:
      return "could not connect";
    case Transfer::kTooLarge:
      return "answer too large";
    case Transfer::kUntrustedPeer:
      return "peer certificate not trusted";
    case Transfer::kStopped:
      return "stopped";
    case Transfer::kFailed:
      return "transfer failed";
  }
  return "transfer failed";
}

// Loads the library ahead of the first request. The result is dropped here, since each request
// checks Curl() again.
void InitHttpTransport() { Curl(); }

ServiceClient::ServiceClient() : ServiceClient(TransportLimits{}) {}

ServiceClient::ServiceClient(const TransportLimits& limits) : limits_(limits) {}

ServiceClient::ServiceClient(const std::atomic<bool>* stop, const TransportLimits& limits)
    : limits_(limits), stop_(stop) {}

size_t ServiceClient::AppendResponse(char* data, size_t size, size_t count, void* user) {
  auto* sink = static_cast<Sink*>(user);
  if (size != 0 && count > SIZE_MAX / size) return 0;
  size_t n = size * count;
  // The min keeps the subtraction from wrapping if received were ever above limit. With a limit of
  // 100 and 90 received, a block of 20 exceeds the remaining 10 and is refused whole; FromCurl
  // then reports kTooLarge.
  if (n > sink->limit - std::min(sink->limit, sink->received)) return 0;
  sink->body->append(data, n);
  sink->received += n;
  return n;
}

// Appends to body without clearing it, and bytes that came before a failure stay in it, so the
// returned Transfer has to be looked at first. Redirects are not followed here.
Transfer ServiceClient::GetWithToken(const std::string& url, const std::string& token, std::string* body) const {
  Easy h = NewHandle(url, limits_, stop_);
  HeaderList headers = MakeHeaders({"Content-Type:application/x-www-form-urlencoded", TokenHeader(token)});
  if (!h || !headers) return Transfer::kFailed;
  CURL* c = h.get();
  Sink sink{body, limits_.maxBody};
  Lib().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  SetSink(c, &sink);
  Lib().easy_setopt(c, CURLOPT_TIMEOUT_MS, limits_.getMs);
  return FromCurl(Lib().easy_perform(c));
}

Transfer ServiceClient::PostJson(const std::string& url, const std::string& token, const std::string& json,
                                 std::string* body, long timeoutMs) const {
  Easy h = NewHandle(url, limits_, stop_);
  HeaderList headers = MakeHeaders({"Content-Type:application/json", TokenHeader(token), "charset:utf-8"});
  if (!h || !headers) return Transfer::kFailed;
  CURL* c = h.get();
  Lib().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  Lib().easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(json.size()));
  // libcurl keeps only the pointer, so json must live through each perform in the loop below. The
  // explicit size set before it means the length isn't taken from a terminating zero.
  Lib().easy_setopt(c, CURLOPT_POSTFIELDS, json.c_str());
  // The timeout applies to each perform, so a post that is redirected can take longer in total.
  // Zero or less sets no overall limit.
  if (timeoutMs > 0) Lib().easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);

  // Redirects are followed by hand: the JSON body is posted again to the new place, and only within the
  // same origin, so that the token never leaves for another host or a downgraded scheme.
  std::string current = url;
  for (int hop = 0;; ++hop) {
    // A fresh buffer per hop, so the body of a followed redirect is dropped and the size limit
    // starts again for the next answer.
    std::string answer;
    Sink sink{&answer, limits_.maxBody};
    SetSink(c, &sink);
    CURLcode rc = Lib().easy_perform(c);
    long status = 0;
    char* location = nullptr;
    if (rc == CURLE_OK) {
      Lib().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
      Lib().easy_getinfo(c, CURLINFO_REDIRECT_URL, &location);
    }
    // With maxRedirects at 2, hops 0 and 1 may be followed, which makes three posts at most. A
    // redirect beyond that, or to another origin, is not an error: its own body goes to the caller
    // with kOk.
    if (rc == CURLE_OK && IsRedirect(status) && location && hop < limits_.maxRedirects &&
        SameOrigin(current, location)) {
      // The location text belongs to the handle, so it is copied before the handle is used again.
      current = location;
      if (Lib().easy_setopt(c, CURLOPT_URL, current.c_str()) != CURLE_OK) return Transfer::kFailed;
      continue;
    }
    body->append(answer);
    return FromCurl(rc);
  }
}

Transfer ServiceClient::PostForm(const std::string& url, const std::string& form, std::string* body, long timeoutMs,
                                 const std::string& token) const {
  Easy h = NewHandle(url, limits_, stop_);
  // Unlike the other two requests, an empty token leaves the header out altogether instead of
  // sending it empty.
  HeaderList headers = token.empty()
                           ? MakeHeaders({"Content-Type:application/x-www-form-urlencoded"})
                           : MakeHeaders({"Content-Type:application/x-www-form-urlencoded", TokenHeader(token)});
  if (!h || !headers) return Transfer::kFailed;
  CURL* c = h.get();
  Sink sink{body, limits_.maxBody};
  Lib().easy_setopt(c, CURLOPT_POST, 1L);
  Lib().easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  Lib().easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(form.size()));
  Lib().easy_setopt(c, CURLOPT_POSTFIELDS, form.c_str());
  if (timeoutMs > 0) Lib().easy_setopt(c, CURLOPT_TIMEOUT_MS, timeoutMs);
  SetSink(c, &sink);
  return FromCurl(Lib().easy_perform(c));
}

// Downloads into a temporary file and renames it to path only after complete success, so a failed
// download leaves an existing file at path untouched. No token is sent.
bool ServiceClient::DownloadToFile(const std::string& url, const std::string& path) const {
  if (path.empty() || path.back() == '/') return false;
  // The temporary file sits next to the target, which keeps both on one file system as rename
  // needs. mkstemp replaces the six X in place, so temp then holds the real name.
  std::string temp = path + ".part.XXXXXX";
  int fd = mkstemp(temp.data());
  if (fd < 0) return false;
  FILE* file = fdopen(fd, "wb");
  if (!file) {
    // Until fdopen succeeds the descriptor is still ours to close; afterwards fclose closes it
    // along with the stream.
    close(fd);
    unlink(temp.c_str());
    return false;
  }
  // Starts as a failure so that a missing handle, which skips the block below, ends in the cleanup
  // path.
  CURLcode rc = CURLE_FAILED_INIT;
  long status = 0;
  if (Easy h = NewHandle(url, limits_, stop_)) {
    CURL* c = h.get();
    FileSink sink{file, limits_.maxBody};
    Lib().easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteToFile);
    Lib().easy_setopt(c, CURLOPT_WRITEDATA, &sink);
    Lib().easy_setopt(c, CURLOPT_TIMEOUT_MS, limits_.getMs);
    rc = Lib().easy_perform(c);
    if (rc == CURLE_OK) Lib().easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  }
  // Closing flushes the buffered bytes, so a full disk may show up only here. It therefore comes
  // before the rename and counts towards success.
  bool closed = std::fclose(file) == 0;
  // The rename stands last in the chain and runs only if the rest held. An error page such as a
  // 404 transfers with CURLE_OK, so the status check is what keeps it from being saved as the
  // file.
  bool ok = rc == CURLE_OK && status >= 200 && status < 300 && closed && std::rename(temp.c_str(), path.c_str()) == 0;
  if (!ok) unlink(temp.c_str());
  return ok;
}

}  // namespace quillet
