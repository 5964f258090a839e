// Installs tvx's signal handlers so that a signal its parent set to be ignored (nohup, a shell's
// background job) stays ignored, as POSIX programs are expected to. Main thread only.
#pragma once

#include <signal.h>

namespace tvx::cli {

// Installs `action` for `signal` unless the signal is ignored now. Stores the action that was in
// place in *previous either way, so that putting *previous back afterwards is always right.
void CatchUnlessIgnored(int signal, const struct sigaction& action, struct sigaction* previous);

}  // namespace tvx::cli
