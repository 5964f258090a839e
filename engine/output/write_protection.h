// The check every operation that replaces an existing container makes first: a container its
// owner has write-protected is left as it is, as rm and zip leave such a file.
#pragma once

#include <string>

#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// Fails with kWriteProtected (naming `path`) when `path` is an existing file whose owner may not
// write it: the owner's write bit is off (on Windows, the read-only attribute is set). Decided by
// the mode, not by whether this process could write it, so root is refused too. Ok otherwise,
// also when there is no file yet.
Result RefuseWriteProtected(platform::FileSystem& fs, const std::string& path);

}  // namespace tvx
