#pragma once
// Counts events per key (a client address, a mobile number, or one shared key for everybody) in fixed
// windows of time, and says no once a key has used its allowance for the current window. Memory stays
// bounded: keys whose window has passed are forgotten, and beyond `maxKeys` live keys new ones are refused.
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

namespace quillet::server {

class RateLimiter {
 public:
  // allowance 0 turns the limit off.
  RateLimiter(int64_t allowance, int64_t windowSeconds, size_t maxKeys = 100000);

  // Where several instances share one database, they count there instead (in the same windows): `count`
  // is ServerStore::CountEvent and `refund` RefundEvent, bound to a name of this limiter's own. A count
  // the store fails is refused.
  using SharedCount = std::function<std::optional<bool>(const std::string& key, int64_t allowance, int64_t window,
                                                        int64_t now, int64_t* used)>;
  using SharedRefund = std::function<void(const std::string& key, int64_t window, int64_t now)>;
  void Share(SharedCount count, SharedRefund refund) {
    sharedCount_ = std::move(count);
    sharedRefund_ = std::move(refund);
  }

  // Counts one event for the key at `now` (seconds); false when the allowance is used up. When allowed,
  // `*used` (if given) is the key's count in this window, this event included; with the limit off it is 0.
  bool Allow(const std::string& key, int64_t now, int64_t* used = nullptr);
  // Takes back one event counted by Allow in the current window, for an attempt that turned out not to
  // be one (a code that was not sent, a login with no code to guess). A key back at zero is forgotten.
  void Refund(const std::string& key, int64_t now);

 private:
  struct Window {
    int64_t start = 0;
    int64_t count = 0;
  };
  // Whether the window that began at `start` is over at `now`.
  bool Passed(int64_t start, int64_t now) const;
  void ForgetPassed(int64_t now);

  const int64_t allowance_;
  const int64_t window_;
  const size_t maxKeys_;
  std::mutex mutex_;
  std::unordered_map<std::string, Window> windows_;
  int64_t lastSweep_ = INT64_MIN;
  SharedCount sharedCount_;
  SharedRefund sharedRefund_;
};

}  // namespace quillet::server
