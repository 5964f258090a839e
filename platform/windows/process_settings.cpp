// What the process is set to at its start, on Windows. There is no file-size limit that ends a
// process by a signal (a write past what the disk holds fails with ERROR_DISK_FULL, reported as
// a full disk), and the heap keeps freed blocks of the sizes the engine reuses (its
// low-fragmentation heap serves them from the same pages again): only crash dumps need a call.
#include "platform/process_settings.h"

#include "windows_api.h"

namespace tvx::platform {

void ApplyProcessSettings() {
  // No fault dialog that offers to keep a dump of the process, and no dump written for the error
  // reporting service: a crash ends the process with its memory.
  SetErrorMode(GetErrorMode() | SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
}

}  // namespace tvx::platform
