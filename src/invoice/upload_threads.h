#pragma once
// JSON posts on threads of their own, for a job that keeps a few uploads on their way while its own thread
// records the answers. Each post's answer is left in its box; the job looks at the boxes, takes an answer
// out, or waits for the next arrival, whatever order the answers come in.
//
// One job thread uses an UploadThreads; the posts' threads touch nothing but their own box. The
// destructor waits for every post still running.
#include <condition_variable>
#include <cstddef>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "service/reply.h"

namespace quillet {

class UploadThreads {
 public:
  using Box = std::shared_ptr<std::optional<Reply>>;

  UploadThreads() = default;
  UploadThreads(const UploadThreads&) = delete;
  UploadThreads& operator=(const UploadThreads&) = delete;
  ~UploadThreads() = default;  // the futures wait for their threads

  // Starts PostJsonReply on a new thread (on this one when no thread can be had). Not cut short by any
  // stop flag: a post once begun is finished.
  Box Post(std::string url, std::string token, std::string json, long timeoutMs);
  // Whether the box holds its answer; once it does, the job may read it without further locking.
  bool Arrived(const Box& box);
  // Answers arrived so far, for WaitPast.
  size_t Arrivals();
  // Waits until more than `seen` answers have arrived.
  void WaitPast(size_t seen);
  // Waits for the box's answer and moves it out.
  Reply Take(const Box& box);

 private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  size_t arrivals_ = 0;
  std::vector<std::future<void>> threads_;
};

}  // namespace quillet
