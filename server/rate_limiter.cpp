#include "server/rate_limiter.h"

#include <algorithm>

namespace quillet::server {

RateLimiter::RateLimiter(int64_t allowance, int64_t windowSeconds, size_t maxKeys)
    : allowance_(allowance), window_(std::max<int64_t>(1, windowSeconds)), maxKeys_(std::max<size_t>(1, maxKeys)) {}

bool RateLimiter::Passed(int64_t start, int64_t now) const {
  // A clock set back starts afresh too. The difference is taken unsigned: the first sweep's start is the
  // lowest time there is.
  return now < start || uint64_t(now) - uint64_t(start) >= uint64_t(window_);
}

void RateLimiter::ForgetPassed(int64_t now) {
  for (auto it = windows_.begin(); it != windows_.end();) {
    if (Passed(it->second.start, now))
      it = windows_.erase(it);
    else
      ++it;
  }
  lastSweep_ = now;
}

bool RateLimiter::Allow(const std::string& key, int64_t now, int64_t* used) {
  if (used) *used = 0;
  if (allowance_ <= 0) return true;
  if (sharedCount_) return sharedCount_(key, allowance_, window_, now, used).value_or(false);
  std::lock_guard<std::mutex> lock(mutex_);
  if (Passed(lastSweep_, now)) ForgetPassed(now);
  auto it = windows_.find(key);
  if (it == windows_.end()) {
    if (windows_.size() >= maxKeys_) ForgetPassed(now);
    if (windows_.size() >= maxKeys_) return false;  // a flood of addresses: nobody new until windows pass
    it = windows_.emplace(key, Window{now, 0}).first;
  } else if (Passed(it->second.start, now)) {
    it->second = Window{now, 0};
  }
  if (it->second.count >= allowance_) return false;
  ++it->second.count;
  if (used) *used = it->second.count;
  return true;
}

void RateLimiter::Refund(const std::string& key, int64_t now) {
  if (allowance_ <= 0) return;
  if (sharedRefund_) return sharedRefund_(key, window_, now);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = windows_.find(key);
  if (it == windows_.end() || Passed(it->second.start, now)) return;  // its window is gone already
  if (--it->second.count <= 0) windows_.erase(it);
}

}  // namespace quillet::server
