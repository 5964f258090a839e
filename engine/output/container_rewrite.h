// The safe replacement of a container by a rewritten one: the new container is written beside it
// (its path + ".new", created owner-only), given the old one's permissions and owner through the
// open file, put on the disk, and renamed over it in one step. Used by delete for both formats.
#pragma once

#include <functional>
#include <string>

#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// Writes the new container's bytes into `out` (named `newPath`); the rewrite then syncs and
// closes it.
using RewriteBody = std::function<Result(platform::File& out, const std::string& newPath)>;

// Runs `write` on a new file beside `target`, puts it on the disk and renames it over `target`.
// The caller holds the target's lock. Failures: kWriteProtected (a target its owner may not write,
// before anything is made), kCannotCreate (the new file), the body's own,
// kCannotWrite (the sync, the attributes or the rename, naming the file). On any failure the new file is removed and the
// target is untouched.
Result RewriteContainer(platform::FileSystem& fs, const std::string& target, const RewriteBody& write);

}  // namespace tvx
