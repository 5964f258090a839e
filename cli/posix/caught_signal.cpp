/*
 * An ignored signal is recognized only through sa_handler, which holds the action only while
 * SA_SIGINFO is clear.
 */
#include "cli/posix/caught_signal.h"

namespace tvx::cli {

void CatchUnlessIgnored(int signal, const struct sigaction& action, struct sigaction* previous) {
  sigaction(signal, nullptr, previous);
  if ((previous->sa_flags & SA_SIGINFO) == 0 && previous->sa_handler == SIG_IGN) return;
  sigaction(signal, &action, nullptr);
}

}  // namespace tvx::cli
