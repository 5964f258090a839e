// English words for what an engine operation ended with: what failed, the file concerned and the
// operating system's reason. Pure functions; thread-safe.
#pragma once

#include <string>

#include "engine/result.h"

namespace tvx::cli {

// For example: cannot write "out/a.txt": no space left on the device.
std::string ResultText(const Result& result);

}  // namespace tvx::cli
