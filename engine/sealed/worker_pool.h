// The threads that seal and open a sealed entry's chunks side by side: one per core, started with
// the first batch of more than one task and kept until the pool goes, so that an operation on
// small data starts none. One batch runs at a time; Start and Wait are called by one thread (the
// operation's), the task by the workers.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace tvx {

class WorkerPool {
 public:
  // One worker per core the system reports (at least one), or `workers` when it is not zero.
  explicit WorkerPool(unsigned workers = 0);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The workers a batch is spread over (started or not yet).
  unsigned size() const { return workers_; }
  // Starts task(0) to task(count - 1) on the workers, each once, in any order and at the same
  // time; returns at once, but for a batch of one task, which runs here before Start returns. The
  // batch before must have been waited for. The task must not throw.
  void Start(std::size_t count, std::function<void(std::size_t)> task);
  // Returns when every task of the batch started last has returned (at once when none runs).
  void Wait();

  // The cores this machine has, as the pool counts them.
  static unsigned Cores();

 private:
  void Work();

  std::mutex mutex_;
  std::condition_variable work_;  // a batch started, or the pool is going
  std::condition_variable done_;  // the last task of the batch returned
  std::function<void(std::size_t)> task_;
  std::size_t next_ = 0;
  std::size_t count_ = 0;
  std::size_t running_ = 0;  // tasks taken and not yet returned
  bool stopping_ = false;
  unsigned workers_;
  std::vector<std::thread> threads_;
};

}  // namespace tvx
