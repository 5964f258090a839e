// While an operation runs, Ctrl-C (and SIGTERM, SIGHUP; on Windows Ctrl-Break and the console's
// closing) asks the engine to stop through the process-wide cancel flag, so that it removes its
// half-written output; a second signal before the engine has stopped ends the process at once.
// Main thread only; one guard at a time.
#pragma once

#include <memory>

#include "engine/cancel_flag.h"

namespace tvx::cli {

class CancelOnSignal {
 public:
  CancelOnSignal();  // clears the cancel flag and installs the handlers
  ~CancelOnSignal();  // puts the previous handlers back
  CancelOnSignal(const CancelOnSignal&) = delete;
  CancelOnSignal& operator=(const CancelOnSignal&) = delete;

 private:
  struct Previous;  // the handlers in place before
  std::unique_ptr<Previous> previous_;
};

// The token tvx's operations poll: the process-wide request, which the guard's handlers set.
inline CancelToken SignalCancelToken() { return CancelToken(g_cancelRequested); }

// The exit status of a command that a signal cancelled, as shells report a process the signal
// ended: 128 + the signal's number (130 after Ctrl-C). kExitFailure when the last guard saw none.
int CancelledExitStatus();

}  // namespace tvx::cli
