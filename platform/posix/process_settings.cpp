#include "platform/process_settings.h"

#include <malloc.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>

namespace tvx::platform {
namespace {

// Above every buffer the engine, zlib and minizip allocate per file.
constexpr int kMapThreshold = 1024 * 1024;
// Freed memory at the top of the heap kept before any goes back to the system.
constexpr int kKeptFreeMemory = 8 * 1024 * 1024;

void KeepSecretsOutOfCoreDumps() {
  ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
  struct rlimit none;
  if (::getrlimit(RLIMIT_CORE, &none) == 0) {
    none.rlim_cur = 0;
    ::setrlimit(RLIMIT_CORE, &none);
  }
}

void KeepFreedMemoryForReuse() {
  mallopt(M_MMAP_THRESHOLD, kMapThreshold);
  mallopt(M_TRIM_THRESHOLD, kKeptFreeMemory);
}

}  // namespace

void ApplyProcessSettings() {
  KeepSecretsOutOfCoreDumps();
  // Ignored, SIGXFSZ leaves the write to fail with EFBIG, which is reported as a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
  KeepFreedMemoryForReuse();
}

}  // namespace tvx::platform
