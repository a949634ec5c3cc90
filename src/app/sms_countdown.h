#pragma once
// The wait before another SMS code may be asked for: 60 seconds from a granted code, one tick a second.
#include <string>

namespace quillet {

class SmsCountdown {
 public:
  static constexpr int kSeconds = 60;

  // A code was granted: the count starts again from 60.
  void Start() {
    left_ = kSeconds;
    running_ = true;
  }
  // One second passed. False once the count has ended (the timer stops then).
  bool Tick() {
    if (!running_) return false;
    if (--left_ <= 0) running_ = false;
    return running_;
  }
  bool running() const { return running_; }
  int left() const { return left_; }
  // The code button's text: "验证码(59)" while counting, "获取验证码" otherwise. Before the first tick the
  // button keeps the text it had.
  std::string ButtonText() const { return running_ ? "验证码(" + std::to_string(left_) + ")" : "获取验证码"; }

 private:
  int left_ = kSeconds;
  bool running_ = false;
};

}  // namespace quillet
