/*
 * Counts the processors this process may run on: on Linux those in its affinity mask, elsewhere
 * the hardware's thread count, at least one.
 */
#include "platform/processors.h"

#include <sched.h>

#include <thread>

namespace tvx::platform {

unsigned UsableProcessors() {
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return static_cast<unsigned>(CPU_COUNT(&set));
#endif
  const unsigned all = std::thread::hardware_concurrency();
  // hardware_concurrency gives 0 when it cannot tell, so 1 stands in and the result is never 0.
  return all > 0 ? all : 1;
}

}  // namespace tvx::platform
