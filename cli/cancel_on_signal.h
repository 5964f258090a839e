// While an encryption runs, Ctrl-C (and SIGTERM, SIGHUP) asks the engine to stop through the
// process-wide cancel flag, so that it removes its partial container; a second signal before the
// engine has stopped ends the process at once. Main thread only; one guard at a time.
#pragma once

#include <signal.h>

namespace tvx::cli {

class CancelOnSignal {
 public:
  CancelOnSignal();  // clears the cancel flag and installs the handlers
  ~CancelOnSignal();  // puts the previous handlers back
  CancelOnSignal(const CancelOnSignal&) = delete;
  CancelOnSignal& operator=(const CancelOnSignal&) = delete;

 private:
  struct sigaction previousInt_ {}, previousTerm_ {}, previousHup_ {};
};

}  // namespace tvx::cli
