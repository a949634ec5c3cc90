#pragma once
// Stops MuPDF work that runs past its time: after `ms` milliseconds the cookie's abort flag is set, which
// MuPDF's interpreter and display-list player check as they go. The alarm is disarmed when it goes out
// of scope. MuPDF reads the flag from the drawing thread, so it is written through a volatile int as
// MuPDF itself expects of its callers.
#include <mupdf/fitz.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace quillet {

class CookieAlarm {
 public:
  CookieAlarm(fz_cookie* cookie, int ms) : cookie_(cookie) {
    if (ms <= 0) return;
    thread_ = std::thread([this, ms] {
      std::unique_lock<std::mutex> lock(mutex_);
      if (!wake_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return done_; })) {
        *static_cast<volatile int*>(&cookie_->abort) = 1;
        rang_ = true;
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

 private:
  fz_cookie* cookie_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool done_ = false;
  bool rang_ = false;
  std::thread thread_;
};

}  // namespace quillet
