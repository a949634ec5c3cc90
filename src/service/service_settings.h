#pragma once
// The one setting of the service client: the base URL of the web service.
#include <string>

namespace quillet {

inline constexpr const char* kDefaultServiceUrl = "http://127.0.0.1:8723";

// QUILLET_SERVICE_URL when set, else "service_url=" in quillet.ini of the config folder, else the default.
// Only http:// and https:// addresses are taken; anything else falls back to the default with a line on
// standard error. Trailing slashes are removed, so paths are appended as they stand.
std::string ServiceBaseUrl();

// The value of "service_url" in an ini text ("key = value" lines; "#" and ";" start comments; a
// "[section]" line is ignored), empty when absent.
std::string ServiceUrlFromIni(const std::string& iniText);

// The base URL cleaned as above, or empty when it is not an http(s) address.
std::string NormalizeBaseUrl(const std::string& url);

}  // namespace quillet
