#pragma once
// Private to src/pdf: the lock functions MuPDF needs before a context can be cloned for another thread.
// One mutex per MuPDF lock; the object must outlive every context made with it.
#include <mupdf/fitz.h>

#include <array>
#include <mutex>

namespace quillet {

class MupdfLocks {
 public:
  MupdfLocks() {
    locks_.user = this;
    locks_.lock = [](void* user, int lock) { static_cast<MupdfLocks*>(user)->mutexes_[size_t(lock)].lock(); };
    locks_.unlock = [](void* user, int lock) { static_cast<MupdfLocks*>(user)->mutexes_[size_t(lock)].unlock(); };
  }
  MupdfLocks(const MupdfLocks&) = delete;
  MupdfLocks& operator=(const MupdfLocks&) = delete;

  const fz_locks_context* get() const { return &locks_; }

 private:
  std::array<std::mutex, FZ_LOCK_MAX> mutexes_;
  fz_locks_context locks_{};
};

}  // namespace quillet
