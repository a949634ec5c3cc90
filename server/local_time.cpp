#include "server/local_time.h"

#include <ctime>

namespace quillet::server {

std::string LocalTimeText(int64_t seconds, const char* format) {
  std::time_t t = std::time_t(seconds);
  std::tm tm{};
  localtime_r(&t, &tm);
  char buf[64];
  const size_t n = std::strftime(buf, sizeof buf, format, &tm);
  return std::string(buf, n);
}

}  // namespace quillet::server
