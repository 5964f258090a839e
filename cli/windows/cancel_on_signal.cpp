// Ctrl-C on Windows: a console control handler sets the cancel flag. Closing the console window
// gives a process a few seconds only; the handler holds the process until the operation has
// removed its half-written output.
#include "cli/cancel_on_signal.h"

#include <signal.h>

#include <atomic>

#include "cli/exit_status.h"
#include "engine/cancel_flag.h"
#include "platform/windows/windows_api.h"

namespace tvx::cli {
namespace {

// As the shells report the signals these events stand for: 128 + 2 after Ctrl-C.
constexpr int kInterrupt = SIGINT;
constexpr int kHangUp = 1;

// Longer than the system gives a closing console (five seconds) is of no use.
constexpr DWORD kCloseWaitMs = 4500;

std::atomic<int> g_cancelSignal{0};
HANDLE g_operationEnded = nullptr;  // set when the guard goes away

BOOL WINAPI RequestCancel(DWORD event) {
  if (g_cancelRequested.load() != 0) return FALSE;  // the second one: the system ends the process
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  g_cancelSignal.store(closing ? kHangUp : kInterrupt);
  g_cancelRequested.store(1);
  // The process ends when this returns from a close event: not before the output is gone.
  if (closing && g_operationEnded) WaitForSingleObject(g_operationEnded, kCloseWaitMs);
  return TRUE;
}

}  // namespace

struct CancelOnSignal::Previous {};

CancelOnSignal::CancelOnSignal() : previous_(std::make_unique<Previous>()) {
  g_cancelSignal.store(0);
  g_cancelRequested.store(0);
  if (!g_operationEnded) g_operationEnded = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (g_operationEnded) ResetEvent(g_operationEnded);
  SetConsoleCtrlHandler(RequestCancel, TRUE);
}

CancelOnSignal::~CancelOnSignal() {
  SetConsoleCtrlHandler(RequestCancel, FALSE);
  if (g_operationEnded) SetEvent(g_operationEnded);
  g_cancelRequested.store(0);
}

int CancelledExitStatus() {
  const int signal = g_cancelSignal.load();
  return signal != 0 ? 128 + signal : kExitFailure;
}

}  // namespace tvx::cli
