// Cancellation: the process-wide request that the dialog's Close button and the command line's
// signal handler set, and the token through which an operation polls a request. An operation
// polls its token after every chunk it moves; the token is cleared when acted on.
#pragma once

#include <atomic>

namespace tvx {

// Atomic because one thread (or a signal handler) writes it while another reads it.
extern std::atomic<unsigned char> g_cancelRequested;

class CancelToken {
 public:
  // Polls `flag`: the process-wide request (bound only by the programs' entries and the job
  // runner) or one of the caller's own, as tests and callers running several operations use.
  explicit CancelToken(std::atomic<unsigned char>& flag) : flag_(&flag) {}

  void Clear() const { flag_->store(0); }
  bool Requested() const { return flag_->load() != 0; }
  // True, and the request cleared, when a cancel was requested.
  bool Take() const { return flag_->exchange(0) != 0; }

 private:
  std::atomic<unsigned char>* flag_;
};

}  // namespace tvx
