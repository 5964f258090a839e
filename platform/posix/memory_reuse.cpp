#include "platform/memory_reuse.h"

#include <malloc.h>

#include <mutex>

namespace tvx::platform {
namespace {

// Above every buffer the engine, zlib and minizip allocate per file.
constexpr int kMapThreshold = 1024 * 1024;
// Freed memory at the top of the heap kept before any goes back to the system.
constexpr int kKeptFreeMemory = 8 * 1024 * 1024;

}  // namespace

void KeepFreedMemoryForReuse() {
  static std::once_flag once;
  std::call_once(once, [] {
    mallopt(M_MMAP_THRESHOLD, kMapThreshold);
    mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
  });
}

}  // namespace tvx::platform
