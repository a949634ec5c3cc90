#pragma once
// Stops MuPDF work that runs past its time or that its owner no longer wants: after `ms` milliseconds
// (or at a deadline), or once `stop` is set, the cookie's abort flag is set, which MuPDF's interpreter and
// display-list player check as they go. The alarm is disarmed when it goes out of scope. MuPDF reads the
// flag from the drawing thread, so it is written through a volatile int as MuPDF itself expects of its
// callers.
#include <mupdf/fitz.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillet {

class CookieAlarm {
 public:
  using Clock = std::chrono::steady_clock;

  // `ms` <= 0: no time limit. `stop` may be null; it is looked at every few milliseconds.
  CookieAlarm(fz_cookie* cookie, int ms, const std::atomic<bool>* stop = nullptr)
      : CookieAlarm(cookie, ms > 0 ? Clock::now() + std::chrono::milliseconds(ms) : Clock::time_point::max(), stop) {}
  // Rings at `deadline` (time_point::max(): never); one already past rings at once, without a thread.
  CookieAlarm(fz_cookie* cookie, Clock::time_point deadline, const std::atomic<bool>* stop = nullptr)
      : cookie_(cookie) {
    if (deadline == Clock::time_point::max() && !stop) return;
    if (Clock::now() >= deadline) {
      Abort();
      rang_ = true;
      return;
    }
    thread_ = std::thread([this, deadline, stop] {
      constexpr auto kStopPoll = std::chrono::milliseconds(10);
      std::unique_lock<std::mutex> lock(mutex_);
      while (!done_) {
        if (stop && stop->load()) {
          Abort();
          stopped_ = true;
          return;
        }
        const Clock::time_point now = Clock::now();
        if (now >= deadline) {
          Abort();
          rang_ = true;
          return;
        }
        wake_.wait_until(lock, stop ? std::min(deadline, now + kStopPoll) : deadline);
      }
    });
  }
  ~CookieAlarm() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      done_ = true;
    }
    wake_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  CookieAlarm(const CookieAlarm&) = delete;
  CookieAlarm& operator=(const CookieAlarm&) = delete;

  // Whether the time ran out (read after the work has returned).
  bool rang() {
    std::lock_guard<std::mutex> lock(mutex_);
    return rang_;
  }
  // Whether the owner's stop flag ended the work.
  bool stopped() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stopped_;
  }

 private:
  void Abort() { *static_cast<volatile int*>(&cookie_->abort) = 1; }

  fz_cookie* cookie_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool rang_ = false;
  bool stopped_ = false;
  std::thread thread_;
};

}  // namespace quillet
