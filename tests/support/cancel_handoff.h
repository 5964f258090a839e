// A cancel request handed from the test's thread to an operation on a worker thread at a known
// moment, as the dialog's Close button makes it: the worker stops at its first progress event
// until the test's thread has set the request, so the operation always meets it mid-way.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace tvx::testing {

class CancelHandoff {
 public:
  explicit CancelHandoff(std::atomic<unsigned char>& cancel) : cancel_(cancel) {}

  // Worker, at each progress event: the first waits until the request is set.
  void Reached() {
    std::unique_lock lock(mutex_);
    if (reached_) return;
    reached_ = true;
    changed_.notify_all();
    changed_.wait(lock, [&] { return requested_; });
  }
  // Worker, after the operation: releases a test thread that is still waiting for an event.
  void Finished() {
    std::lock_guard lock(mutex_);
    reached_ = true;
    changed_.notify_all();
  }
  // Test's thread: waits for the first event, sets the request and lets the worker go on.
  void CancelWhenReached() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return reached_; });
    cancel_.store(1);
    requested_ = true;
    changed_.notify_all();
  }

 private:
  std::atomic<unsigned char>& cancel_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool reached_ = false;
  bool requested_ = false;
};

}  // namespace tvx::testing
