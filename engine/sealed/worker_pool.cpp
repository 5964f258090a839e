#include "engine/sealed/worker_pool.h"

#include "platform/processors.h"

namespace tvx {

// The processors the process may use, so that a run under taskset keeps to its share.
unsigned WorkerPool::Cores() { return platform::UsableProcessors(); }

WorkerPool::WorkerPool(unsigned workers) : workers_(workers == 0 ? Cores() : workers) {}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Start(std::size_t count, std::function<void(std::size_t)> task) {
  // One task gains nothing from another thread, and a small operation then starts none.
  if (count <= 1) {
    if (count == 1) task(0);
    return;
  }
  if (threads_.empty()) {
    threads_.reserve(workers_);
    for (unsigned i = 0; i < workers_; ++i) threads_.emplace_back([this] { Work(); });
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    task_ = std::move(task);
    next_ = 0;
    count_ = count;
  }
  work_.notify_all();
}

void WorkerPool::Wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return next_ == count_ && running_ == 0; });
}

void WorkerPool::Work() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    work_.wait(lock, [this] { return stopping_ || next_ < count_; });
    if (next_ == count_) return;  // stopping, with nothing left to take
    const std::size_t index = next_++;
    ++running_;
    lock.unlock();
    task_(index);
    lock.lock();
    if (--running_ == 0 && next_ == count_) done_.notify_all();
  }
}

}  // namespace tvx
