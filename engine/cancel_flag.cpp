/*
 * Defines the process-wide cancel request, starting at zero: nothing requested.
 */
#include "engine/cancel_flag.h"

namespace tvx {

std::atomic<unsigned char> g_cancelRequested{0};

}  // namespace tvx
