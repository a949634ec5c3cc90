#include "server/rate_limiter.h"

#include <algorithm>

namespace quillet::server {

RateLimiter::RateLimiter(int64_t allowance, int64_t windowSeconds, size_t maxKeys)
    : allowance_(allowance), window_(std::max<int64_t>(1, windowSeconds)), maxKeys_(std::max<size_t>(1, maxKeys)) {}

void RateLimiter::ForgetPassed(int64_t now) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (now - it->second.start >= window_ || now < it->second.start)
      it = windows_.erase(it);
    else
      ++it;
  }
  lastSweep_ = now;
}

bool RateLimiter::Allow(const std::string& key, int64_t now) {
  if (allowance_ <= 0) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (now - lastSweep_ >= window_ || now < lastSweep_) ForgetPassed(now);
  auto it = windows_.find(key);
  if (it == windows_.end()) {
    if (windows_.size() >= maxKeys_) ForgetPassed(now);
    if (windows_.size() >= maxKeys_) return false;  // a flood of addresses: nobody new until windows pass
    it = windows_.emplace(key, Window{now, 0}).first;
  } else if (now - it->second.start >= window_ || now < it->second.start) {
    it->second = Window{now, 0};
  }
  if (it->second.count >= allowance_) return false;
  ++it->second.count;
  return true;
}

}  // namespace quillet::server
