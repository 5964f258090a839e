// A write past the file-size limit (ulimit -f) fails like a write to a full disk, instead of
// ending the process by a signal with its outputs half written. Call once at the start.
#pragma once

namespace tvx::platform {

void FailWritesPastTheFileSizeLimit();

}  // namespace tvx::platform
