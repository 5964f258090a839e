// The Windows heap keeps freed blocks of the sizes the engine reuses (its low-fragmentation heap
// serves them from the same pages again), so there is nothing to tune here.
#include "platform/memory_reuse.h"

namespace tvx::platform {

void KeepFreedMemoryForReuse() {}

}  // namespace tvx::platform
