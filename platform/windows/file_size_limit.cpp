// Windows has no file-size limit that ends a process by a signal: a write past what the disk
// holds already fails with ERROR_DISK_FULL, which is reported as a full disk.
#include "platform/file_size_limit.h"

namespace tvx::platform {

void FailWritesPastTheFileSizeLimit() {}

}  // namespace tvx::platform
