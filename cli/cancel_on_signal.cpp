/*
 * Turns SIGINT, SIGTERM and SIGHUP into a cancel request through the shared cancel flag and
 * remembers which signal came, so the exit status can report it. The constructor installs the
 * handler and saves the handlers it replaces; the destructor puts them back and clears the flag.
 */
#include "cli/cancel_on_signal.h"

#include "cli/exit_status.h"
#include "engine/cancel_flag.h"

namespace tvx::cli {
namespace {

// The signal that asked for the cancel; written by the handler only.
volatile sig_atomic_t g_cancelSignal = 0;

static_assert(decltype(g_cancelRequested)::is_always_lock_free, "the flag is set from a signal handler");

void RequestCancel(int signal) {
  // A second signal while a request is still pending restores the default action and raises the
  // signal again, so the process ends as that signal would end it.
  if (g_cancelRequested.load() != 0) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  g_cancelSignal = signal;
  g_cancelRequested.store(1);
}

}  // namespace

CancelOnSignal::CancelOnSignal() {
  g_cancelSignal = 0;
  g_cancelRequested.store(0);
  struct sigaction action {};
  action.sa_handler = RequestCancel;
  sigemptyset(&action.sa_mask);
  // Interrupted system calls resume instead of failing, and the engine notices the request when it
  // next polls the flag.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &previousInt_);
  sigaction(SIGTERM, &action, &previousTerm_);
  sigaction(SIGHUP, &action, &previousHup_);
}

CancelOnSignal::~CancelOnSignal() {
  sigaction(SIGINT, &previousInt_, nullptr);
  sigaction(SIGTERM, &previousTerm_, nullptr);
  sigaction(SIGHUP, &previousHup_, nullptr);
  g_cancelRequested.store(0);
}

// For example, SIGINT (2) gives 130.
int CancelledExitStatus() { return g_cancelSignal != 0 ? 128 + g_cancelSignal : kExitFailure; }

}  // namespace tvx::cli
