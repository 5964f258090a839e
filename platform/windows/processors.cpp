/*
 * Counts the processors this process may run on: the set bits of its affinity mask, else the
 * hardware's thread count, and never fewer than one.
 */
#include "platform/processors.h"

#include <bit>
#include <cstdint>
#include <thread>

#include "windows_api.h"

namespace tvx::platform {

unsigned UsableProcessors() {
  DWORD_PTR process = 0;
  DWORD_PTR system = 0;
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && process != 0) {
    // A mask of 0b1011 gives 3.
    return static_cast<unsigned>(std::popcount(static_cast<std::uint64_t>(process)));
  }
  const unsigned all = std::thread::hardware_concurrency();
  return all > 0 ? all : 1;
}

}  // namespace tvx::platform
