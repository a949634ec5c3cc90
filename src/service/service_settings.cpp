#include "service/service_settings.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "common/app_paths.h"
#include "common/files.h"
#include "common/log.h"

namespace quillet {
namespace {
std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

bool StartsWithNoCase(const std::string& s, const char* prefix) {
  for (size_t i = 0; prefix[i]; ++i) {
    if (i >= s.size() || std::tolower(static_cast<unsigned char>(s[i])) != prefix[i]) return false;
  }
  return true;
}
}  // namespace

std::string NormalizeBaseUrl(const std::string& url) {
  std::string u = Trim(url);
  size_t schemeEnd = u.find("://");
  bool http = StartsWithNoCase(u, "http://") || StartsWithNoCase(u, "https://");
  while (!u.empty() && u.back() == '/') u.pop_back();
  if (!http || u.size() <= schemeEnd + 3) return {};
  // No query, fragment or white space: paths are appended to this text.
  if (u.find_first_of("?# \t") != std::string::npos) return {};
  return u;
}

std::string ServiceUrlFromIni(const std::string& iniText) {
  std::istringstream in(iniText);
  std::string line, value;
  while (std::getline(in, line)) {
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    if (Trim(line.substr(0, eq)) == "service_url") value = Trim(line.substr(eq + 1));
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
  std::string url = NormalizeBaseUrl(chosen);
  if (url.empty()) {
    LogLine("service", "service URL \"" + chosen + "\" is not an http(s) address; using " + kDefaultServiceUrl);
    return kDefaultServiceUrl;
  }
  return url;
}

}  // namespace quillet
