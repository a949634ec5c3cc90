/*
 * Turns text into the service's settings and refuses values outside their allowed ranges. ApplyIni
 * hands the keyed lines of an ini text one by one to ApplySetting, which checks the value with the
 * small parsers below and then writes to the caller's ServerSettings; keys that are plain numeric
 * limits go through the table in ApplyLimit. A refused value leaves its field as it was, while a
 * later good value for the same key replaces the former. LocalPaymentsRefusal weighs several
 * fields together, so its answer holds only once the settings are complete.
 */
#include "server/server_settings.h"

#include <arpa/inet.h>
#include <netinet/in.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <functional>

#include "common/app_paths.h"
#include "common/ini_text.h"

namespace quillet::server {
namespace {

// Accepts a whole decimal number from lo to hi, both included, and writes *out only on success.
// Leading blanks and a sign pass, as strtoll takes them; trailing text does not.
bool ParseInt(const std::string& text, long long lo, long long hi, long long* out) {
  if (text.empty()) return false;
  // strtoll sets errno on overflow but does not clear it on success, so a value left by an earlier
  // call would refuse a good number.
  errno = 0;
  char* end = nullptr;
  long long v = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || v < lo || v > hi) return false;
  *out = v;
  return true;
}
// "198,1000,500": price, verifications, extractions.
bool ParsePackage(const std::string& text, Package* out) {
  long long parts[3];
  size_t start = 0;
  for (int i = 0; i < 3; ++i) {
    // The last part runs to the end of the text, so in "1,2,3,4" it is "3,4", which ParseInt
    // refuses.
    size_t comma = i < 2 ? text.find(',', start) : text.size();
    if (comma == std::string::npos) return false;
    if (!ParseInt(TrimSpace(text.substr(start, comma - start)), i == 0 ? 1 : 0, i == 0 ? 1'000'000 : INT32_MAX,
                  &parts[i])) {
      return false;
    }
    // For "198,1000,500" the parts start at 0, 4 and 9. With "1,2," the last start equals the
    // text's size, which substr allows, and the empty part is refused.
    start = comma + 1;
  }
  *out = Package{int32_t(parts[0]), int32_t(parts[1]), int32_t(parts[2])};
  return true;
}

bool IsHttpUrl(const std::string& s) { return s.rfind("http://", 0) == 0 || s.rfind("https://", 0) == 0; }

// "on"/"off" and their usual spellings.
bool ParseSwitch(const std::string& text, bool* out) {
  for (const char* on : {"on", "yes", "true", "1"}) {
    if (text == on) return *out = true;
  }
  for (const char* off : {"off", "no", "false", "0"}) {
    if (text == off) {
      *out = false;
      return true;
    }
  }
  return false;
}

// The numeric limits: true when `key` is one of them; *range tells the allowed values when `value` is not one.
bool ApplyLimit(const std::string& key, const std::string& value, ServerSettings* s, std::string* range) {
  // One row per key: its inclusive range and the setter that writes the field. The setters capture
  // s, so the table is built anew for each call.
  struct Limit {
    const char* key;
    long long lo, hi;
    std::function<void(long long)> set;
  };
  const Limit limits[] = {
      {"workers", 1, 1024, [s](long long v) { s->workers = size_t(v); }},
      {"request_seconds", 1, 3600, [s](long long v) { s->requestSeconds = v; }},
      {"idle_seconds", 1, 3600, [s](long long v) { s->idleSeconds = v; }},
      {"max_head_bytes", 1024, 1 << 20, [s](long long v) { s->maxHeadBytes = size_t(v); }},
      {"max_header_count", 1, 10000, [s](long long v) { s->maxHeaderCount = size_t(v); }},
      {"max_connections", 1, 100000, [s](long long v) { s->maxConnections = size_t(v); }},
      {"max_connections_per_address", 1, 100000, [s](long long v) { s->maxConnectionsPerAddress = size_t(v); }},
      {"extract_workers", 1, 256, [s](long long v) { s->extractWorkers = size_t(v); }},
      {"extract_queue", 0, 10000, [s](long long v) { s->extractQueue = size_t(v); }},
      {"extract_seconds", 1, 3600, [s](long long v) { s->extractSeconds = v; }},
      {"extract_memory_mb", 128, 1 << 20, [s](long long v) { s->extractMemoryMb = v; }},
      {"rate_window_seconds", 1, 86400 * 30, [s](long long v) { s->rateWindowSeconds = v; }},
      {"code_requests_per_number", 0, INT32_MAX, [s](long long v) { s->codeRequestsPerNumber = v; }},
      {"wrong_codes_per_number", 0, INT32_MAX, [s](long long v) { s->wrongCodesPerNumber = v; }},
      {"code_requests_per_address", 0, INT32_MAX, [s](long long v) { s->codeRequestsPerAddress = v; }},
      {"code_requests_overall", 0, INT32_MAX, [s](long long v) { s->codeRequestsOverall = v; }},
      {"login_attempts_per_address", 0, INT32_MAX, [s](long long v) { s->loginAttemptsPerAddress = v; }},
      {"login_attempts_overall", 0, INT32_MAX, [s](long long v) { s->loginAttemptsOverall = v; }},
  };
  for (const Limit& limit : limits) {
    if (key != limit.key) continue;
    long long n = 0;
    // A bad number still ends in true below, as the key was recognised; the text in *range is what
    // tells the caller it failed.
    if (ParseInt(value, limit.lo, limit.hi, &n))
      limit.set(n);
    else
      *range = "a number from " + std::to_string(limit.lo) + " to " + std::to_string(limit.hi) + " is needed";
    return true;
  }
  return false;
}
}  // namespace

// inet_pton only parses address text and looks up no names, so a host name other than "localhost"
// counts as not loopback.
bool IsLoopbackHost(const std::string& host) {
  if (host == "localhost") return true;
  in_addr v4{};
  if (inet_pton(AF_INET, host.c_str(), &v4) == 1) return (ntohl(v4.s_addr) >> 24) == 127;
  in6_addr v6{};
  if (inet_pton(AF_INET6, host.c_str(), &v6) != 1) return false;
  if (IN6_IS_ADDR_LOOPBACK(&v6)) return true;
  return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
}

std::string LocalPaymentsRefusal(const ServerSettings& s) {
  if (!s.localPayments) return {};
  if (!IsLoopbackHost(s.host))
    return "local_payments is for this machine only: it needs a loopback host such as 127.0.0.1, not \"" + s.host +
           "\"";
  if (!s.trustedProxy.empty()) return "local_payments is for this machine only: it cannot run behind trusted_proxy";
  return {};
}

// Empty without a home folder: nothing falls back to a folder other users share.
std::string DefaultSettingsPath() {
  const std::string dir = ConfigDir();
  return dir.empty() ? std::string() : dir + "/quillet-service.ini";
}
std::string DefaultDatabasePath() {
  const std::string dir = DataDir();
  return dir.empty() ? std::string() : dir + "/quillet-service.db";
}

bool ApplySetting(const std::string& key, const std::string& value, ServerSettings* s, std::string* error) {
  long long n = 0;
  // Returns false so that a branch can report and leave in one statement. It quotes the value,
  // which is why payment_secret builds its own message.
  auto bad = [&](const char* what) {
    if (error) *error = "setting " + key + ": " + what + " (got \"" + value + "\")";
    return false;
  };
  if (key == "host") {
    if (value.empty()) return bad("an address is needed");
    s->host = value;
  } else if (key == "port") {
    if (!ParseInt(value, 0, 65535, &n)) return bad("a port number from 0 to 65535 is needed");
    s->port = int(n);
  } else if (key == "database") {
    if (value.empty()) return bad("a file path or a postgresql:// URL is needed");
    s->database = value;
  } else if (key == "files_folder") {
    if (value.empty()) return bad("a folder is needed");
    s->filesFolder = value;
  } else if (key == "database_connections") {
    if (!ParseInt(value, 1, 256, &n)) return bad("a count from 1 to 256 is needed");
    s->databaseConnections = size_t(n);
  } else if (key == "max_body_bytes") {
    if (!ParseInt(value, 1024, 1LL << 30, &n)) return bad("a size from 1024 to 1073741824 is needed");
    s->maxBodyBytes = size_t(n);
  } else if (key == "start_verifications" || key == "start_extractions") {
    if (!ParseInt(value, 0, INT32_MAX, &n)) return bad("a count of 0 or more is needed");
    (key == "start_verifications" ? s->startVerifications : s->startExtractions) = int32_t(n);
  } else if (key == "package1" || key == "package2" || key == "package3") {
    // "package" has seven letters, so key[7] is the digit: package3 gives index 2. ParsePackage
    // writes the package only when its three parts are good.
    if (!ParsePackage(value, &s->packages[size_t(key[7] - '1')])) {
      return bad("\"price,verifications,extractions\" is needed (price from 1 yuan)");
    }
  } else if (key == "local_payments") {
    if (!ParseSwitch(value, &s->localPayments)) return bad("on or off is needed");
  } else if (key == "payment_secret") {
    if (value.size() < 16) {
      // the value is a secret: never repeat it in the message
      if (error) *error = "setting payment_secret: a secret of at least 16 characters is needed";
      return false;
    }
    s->paymentSecret = value;
  } else if (key == "public_url") {
    if (!IsHttpUrl(value)) return bad("an http:// or https:// address is needed");
    s->publicUrl = value;
    while (s->publicUrl.size() > 8 && s->publicUrl.back() == '/') s->publicUrl.pop_back();
  } else if (key == "trusted_proxy") {
    s->trustedProxy = value;
  } else if (std::string range; ApplyLimit(key, value, s, &range)) {
    if (!range.empty()) return bad(range.c_str());
  } else {
    if (error) *error = "unknown setting \"" + key + "\"";
    return false;
  }
  return true;
}

bool ApplyIni(const std::string& text, ServerSettings* settings, std::string* error) {
  for (const IniLine& line : ReadIniLines(text)) {
    // Stays as the reason for a line without a key, where ApplySetting is not called; otherwise
    // ApplySetting replaces it when it refuses.
    std::string why = "expected key = value";
    if (line.keyed && ApplySetting(line.key, line.value, settings, &why)) continue;
    // Stops at the first bad line; the lines above it have already changed *settings, so a caller
    // that needs all or nothing must pass a copy.
    if (error) *error = "line " + std::to_string(line.number) + ": " + why;
    return false;
  }
  return true;
}

}  // namespace quillet::server
