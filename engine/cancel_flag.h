// The process-wide cancel request: cleared when a job starts, set by the user interface's cancel
// command, polled (and cleared when acted on) by the operations that can be cancelled.
#pragma once

#include <atomic>

namespace tvx {

// Atomic because one thread writes it while another reads it.
extern std::atomic<unsigned char> g_cancelRequested;

// True, and the request cleared, when a cancel was requested.
inline bool TakeCancelRequest() { return g_cancelRequested.exchange(0) != 0; }

}  // namespace tvx
