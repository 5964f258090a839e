/*
 * While a CancelOnSignal lives, SIGINT, SIGTERM and SIGHUP set g_cancelRequested instead of ending
 * tvx; its destructor puts back the earlier actions and clears the flag, and CancelledExitStatus
 * reports which signal asked.
 */
#include "cli/cancel_on_signal.h"

#include <signal.h>

#include "cli/exit_status.h"
#include "cli/posix/caught_signal.h"
#include "engine/cancel_flag.h"

namespace tvx::cli {
namespace {

// The signal that asked for the cancel; written by the handler only.
volatile sig_atomic_t g_cancelSignal = 0;

static_assert(decltype(g_cancelRequested)::is_always_lock_free, "the flag is set from a signal handler");

void RequestCancel(int signal) {
  // A second signal after the flag is set ends the process at once, by the signal's default
  // action.
  if (g_cancelRequested.load() != 0) {
    ::signal(signal, SIG_DFL);
    ::raise(signal);
    return;
  }
  g_cancelSignal = signal;
  g_cancelRequested.store(1);
}

}  // namespace

struct CancelOnSignal::Previous {
  struct sigaction interrupt {}, terminate {}, hangUp {};
};

CancelOnSignal::CancelOnSignal() : previous_(std::make_unique<Previous>()) {
  g_cancelSignal = 0;
  g_cancelRequested.store(0);
  struct sigaction action {};
  action.sa_handler = RequestCancel;
  sigemptyset(&action.sa_mask);
  // SA_RESTART lets system calls interrupted by the signal resume instead of failing with EINTR.
  action.sa_flags = SA_RESTART;
  CatchUnlessIgnored(SIGINT, action, &previous_->interrupt);
  CatchUnlessIgnored(SIGTERM, action, &previous_->terminate);
  CatchUnlessIgnored(SIGHUP, action, &previous_->hangUp);
}

CancelOnSignal::~CancelOnSignal() {
  sigaction(SIGINT, &previous_->interrupt, nullptr);
  sigaction(SIGTERM, &previous_->terminate, nullptr);
  sigaction(SIGHUP, &previous_->hangUp, nullptr);
  g_cancelRequested.store(0);
}

// As shells report a death by signal: SIGINT (2) gives 130.
int CancelledExitStatus() { return g_cancelSignal != 0 ? 128 + g_cancelSignal : kExitFailure; }

}  // namespace tvx::cli
