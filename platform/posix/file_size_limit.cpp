#include "platform/file_size_limit.h"

#include <signal.h>

namespace tvx::platform {

void FailWritesPastTheFileSizeLimit() {
  // Ignored, SIGXFSZ leaves the write to fail with EFBIG, which is reported as a full disk.
  ::signal(SIGXFSZ, SIG_IGN);
}

}  // namespace tvx::platform
