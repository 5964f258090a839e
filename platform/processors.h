// How many processors this process may run on, for sizing pools of workers. Thread-safe.
#pragma once

namespace tvx::platform {

// The processors the process may use (its affinity, so that `taskset` is honoured), at least 1.
unsigned UsableProcessors();

}  // namespace tvx::platform
