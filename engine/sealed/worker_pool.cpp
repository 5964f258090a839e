#include "engine/sealed/worker_pool.h"

namespace tvx {

unsigned WorkerPool::Cores() {
  const unsigned cores = std::thread::hardware_concurrency();
  return cores == 0 ? 1 : cores;
}

WorkerPool::WorkerPool(unsigned workers) {
  const unsigned count = workers == 0 ? Cores() : workers;
  threads_.reserve(count);
  for (unsigned i = 0; i < count; ++i) threads_.emplace_back([this] { Work(); });
}

WorkerPool::~WorkerPool() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  work_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Start(std::size_t count, std::function<void(std::size_t)> task) {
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
