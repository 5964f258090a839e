// The operation context of tests and fuzz targets that do not cancel: the given file system and
// sink, and a cancel request of their own that nothing sets.
#pragma once

#include <atomic>

#include "engine/operation_context.h"

namespace tvx::testing {

inline OperationContext PlainContext(platform::FileSystem& fs, ProgressSink& progress = NoProgress()) {
  static std::atomic<unsigned char> never{0};
  return OperationContext(fs, CancelToken(never), progress);
}

}  // namespace tvx::testing
