/*
 * Derives the service's operation addresses from one base URL and puts query strings and stored
 * file paths onto addresses. The operation paths start with a slash and are appended to the base
 * unchanged, so the base should not end in one.
 */
#include "service/service_addresses.h"

#include "common/codecs.h"
#include "service/service_settings.h"

namespace quillet {

ServiceAddresses ServiceAddresses::FromBase(const std::string& baseUrl) {
  ServiceAddresses a;
  const std::string& b = a.base = baseUrl;
  a.phcode = b + "/sys/phcode";
  a.phlogin = b + "/sys/phlogin";
  a.refreshtoken = b + "/sys/refreshtoken";
  a.userinfo = b + "/sys/userinfo";
  a.logout = b + "/user/logout";
  a.czSfbz = b + "/cz/sfbz";
  a.czOrders = b + "/cz/orders";
  a.czOrder = b + "/cz/order";  // one order's payment state
  a.czList = b + "/cz/list";
  a.fpCheck = b + "/fp/check";
  a.fpExtractcheck = b + "/fp/extractcheck";
  a.fpExtract = b + "/fp/extract";
  a.fpInvoice = b + "/fp/invoice";
  a.fpList = b + "/fp/list";
  a.fpSetbx0 = b + "/fp/setbx0";
  a.fpSetbx1 = b + "/fp/setbx1";
  a.fpInfo = b + "/fp/info";
  return a;
}

ServiceAddresses Addresses() { return ServiceAddresses::FromBase(ServiceBaseUrl()); }

// The separator is "?" before the first pair and "&" after it, so a=1 and b=2 give "?a=1&b=2". The
// url must not already hold a query; with no pairs it comes back unchanged.
std::string WithQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& query) {
  std::string out = url;
  char sep = '?';
  for (const auto& [name, value] : query) {
    out += sep;
    out += name;
    out += '=';
    out += UrlEncode(value);
    sep = '&';
  }
  return out;
}

std::string StoredFileUrl(const std::string& base, const std::string& path) {
  // The leading slash ends the host part of the base; without it the path's first characters could
  // extend the host name. Two dots are refused anywhere, even inside a name such as "a..b".
  if (path.empty() || path[0] != '/' || path.find("..") != std::string::npos) return {};
  // Read as unsigned so that bytes above 0x7F don't turn negative and get refused as control
  // characters.
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7F || c == '\\' || c == '#') return {};
  }
  return base + path;
}

}  // namespace quillet
