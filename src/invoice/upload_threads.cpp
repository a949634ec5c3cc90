/*
 * Runs each post on its own thread and hands its answer back through a box shared by that thread
 * and the caller. One mutex guards both the boxes and the arrival count, and each arrival wakes
 * the waiters. threads_ is the last member and so destroyed first: its futures wait while the
 * mutex and condition variable still exist.
 */
#include "invoice/upload_threads.h"

#include <chrono>
#include <system_error>
#include <utility>

#include "service/service_client.h"

namespace quillet {

UploadThreads::Box UploadThreads::Post(std::string url, std::string token, std::string json, long timeoutMs) {
  Box box = std::make_shared<std::optional<Reply>>();
  auto post = [this, box, url = std::move(url), token = std::move(token), json = std::move(json), timeoutMs] {
    Reply reply = PostJsonReply(ServiceClient(), url, token, json, timeoutMs);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      *box = std::move(reply);
      ++arrivals_;
    }
    arrived_.notify_all();
  };
  // Threads that have ended are let go, so a long job holds only the ones still posting.
  std::vector<std::future<void>> running;
  for (std::future<void>& thread : threads_) {
    if (thread.wait_for(std::chrono::seconds(0)) != std::future_status::ready) running.push_back(std::move(thread));
  }
  threads_ = std::move(running);
  try {
    threads_.push_back(std::async(std::launch::async, post));
  } catch (const std::system_error&) {
    // std::async got a copy, so post still holds its texts here; the box is full before Post
    // returns.
    post();
  }
  return box;
}

bool UploadThreads::Arrived(const Box& box) {
  std::lock_guard<std::mutex> lock(mutex_);
  return box->has_value();
}

size_t UploadThreads::Arrivals() {
  std::lock_guard<std::mutex> lock(mutex_);
  return arrivals_;
}

// Read Arrivals() before looking at the boxes: an answer landing in between then ends this wait at
// once.
void UploadThreads::WaitPast(size_t seen) {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait(lock, [&] { return arrivals_ > seen; });
}

Reply UploadThreads::Take(const Box& box) {
  std::unique_lock<std::mutex> lock(mutex_);
  arrived_.wait(lock, [&] { return box->has_value(); });
  return std::move(**box);
}

}  // namespace quillet
