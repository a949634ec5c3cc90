/*
 * Works out the base address that request paths are appended to. ServiceBaseUrl takes the
 * environment value or, without one, the ini value, and passes it through NormalizeBaseUrl. No
 * result is kept, so a change of either source counts from the next call.
 */
#include "service/service_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>

#include "common/app_paths.h"
#include "common/files.h"
#include "common/ini_text.h"
#include "common/log.h"

namespace quillet {
namespace {
bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    // Only the character of s is lowered, so the prefix must be given in lower case.
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

std::string NormalizeBaseUrl(const std::string& url) {
  std::string u = TrimSpace(url);
  size_t schemeEnd = u.find("://");
  bool http = StartsWithNoCase(u, "http://") || StartsWithNoCase(u, "https://");
  while (!u.empty() && u.back() == '/') u.pop_back();
  if (!http || u.size() <= schemeEnd + 3) return {};
  // No query, fragment or white space: paths are appended to this text.
  if (u.find_first_of("?# \t") != std::string::npos) return {};
  return u;
}

std::string ServiceUrlFromIni(const std::string& iniText) {
  std::string value;
  for (const IniLine& line : ReadIniLines(iniText)) {
    // No break here: the last of several service_url lines wins.
    if (line.keyed && line.key == "service_url") value = line.value;
  }
  return value;
}

std::string ServiceBaseUrl() {
  std::string chosen;
  const char* env = std::getenv("QUILLET_SERVICE_URL");
  if (env && *env) {
    chosen = env;
  } else {
    std::string ini = ConfigDir() + "/quillet.ini";
    if (FileExists(ini)) {
      if (auto bytes = ReadFileBytes(ini, 1 << 20)) chosen = ServiceUrlFromIni(*bytes);
    }
  }
  if (chosen.empty()) return kDefaultServiceUrl;
  // A bad environment value leads straight to the default; the ini file is not tried after it.
  std::string url = NormalizeBaseUrl(chosen);
  if (url.empty()) {
    LogLine("service", "service URL \"" + chosen + "\" is not an http(s) address; using " + kDefaultServiceUrl);
    return kDefaultServiceUrl;
  }
  return url;
}

}  // namespace quillet
