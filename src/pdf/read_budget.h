#pragma once
// The bounds of one read of a document from outside (the invoice reader's): one deadline shared by every
// MuPDF call of the read (interpreting the page, drawing it or part of it, its text, decoding pictures),
// and a pixel budget for the images the read draws or decodes, each and all together. A page of endless
// operators or a picture of a few hundred bytes that decodes to gigabytes then costs a bounded time and
// memory; the read learns why it stopped from OutOfTime and TooLarge.
//
// Thread rule: the owner's thread only (the engine it is lent to runs there too).
#include <chrono>
#include <cstdint>

namespace quillet {

struct ReadLimits {
  // The whole read, in milliseconds; 0 or less: no limit.
  int timeMs = 10000;
  // Any one image drawn or decoded. An A4 page drawn at 300 dpi holds 8.7 million pixels; 16 million
  // keep an image at 64 MB.
  int64_t maxImagePixels = 16'000'000;
  // Every image of the read together (each is dropped before the next, so this bounds work, not memory).
  int64_t maxTotalPixels = 64'000'000;
};

class ReadBudget {
 public:
  using Clock = std::chrono::steady_clock;

  // The clock starts now.
  explicit ReadBudget(const ReadLimits& limits = {})
      : limits_(limits),
        deadline_(limits.timeMs > 0 ? Clock::now() + std::chrono::milliseconds(limits.timeMs)
                                    : Clock::time_point::max()) {}

  const ReadLimits& Limits() const { return limits_; }
  Clock::time_point Deadline() const { return deadline_; }

  // Whether the time is up; once it is, the read is out of time.
  bool Expired() {
    if (!outOfTime_ && Clock::now() >= deadline_) outOfTime_ = true;
    return outOfTime_;
  }
  // Work stopped by the deadline (an alarm rang) says so here.
  void NoteOutOfTime() { outOfTime_ = true; }
  bool OutOfTime() const { return outOfTime_; }

  // Pixels for one more image: false, and the read is too large, when the image alone or the total so
  // far would go over the budget; nothing is spent then.
  bool Spend(int64_t pixels) {
    if (pixels < 0 || pixels > limits_.maxImagePixels || pixels > limits_.maxTotalPixels - spent_) {
      tooLarge_ = true;
      return false;
    }
    spent_ += pixels;
    return true;
  }
  // Something was left out, or drawn smaller than asked, to stay within the pixel budget.
  void NoteTooLarge() { tooLarge_ = true; }
  bool TooLarge() const { return tooLarge_; }

 private:
  ReadLimits limits_;
  Clock::time_point deadline_;
  int64_t spent_ = 0;
  bool outOfTime_ = false;
  bool tooLarge_ = false;
};

}  // namespace quillet
