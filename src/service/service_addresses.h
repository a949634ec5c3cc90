#pragma once
// The full address of every service operation, built once from the base URL.
#include <string>
#include <utility>
#include <vector>

namespace quillet {

struct ServiceAddresses {
  std::string base;
  // Session and account.
  std::string phcode, phlogin, refreshtoken, userinfo, logout;
  // Recharge and payment.
  std::string czSfbz, czOrders, czOrder, czList;
  // Verification, extraction and records.
  std::string fpCheck, fpExtractcheck, fpExtract, fpInvoice, fpList, fpSetbx0, fpSetbx1, fpInfo;

  static ServiceAddresses FromBase(const std::string& baseUrl);
};

// The addresses of the configured service, built from ServiceBaseUrl() on every call: a window or job
// takes its copy when it starts and passes it on, so nothing is frozen by whoever asked first.
ServiceAddresses Addresses();

// url + "?" + name=value pairs joined by "&"; every value is URL-encoded (names are the system's own).
std::string WithQuery(const std::string& url, const std::vector<std::pair<std::string, std::string>>& query);

// base + the stored file path a record gives, or empty when that path could change the host or climb out
// of the service's root (it must start with "/" and hold no "..", "\\", "#" or control characters).
std::string StoredFileUrl(const std::string& base, const std::string& path);

}  // namespace quillet
