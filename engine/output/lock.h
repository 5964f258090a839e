// The lock an operation that writes a new container takes on an existing one it will replace.
#pragma once

#include <memory>
#include <string>

#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// An existing container at `outputPath` is replaced where it lies (a link's target, so the link
// stays a link) and by one writer at a time. Stores the path to write in *finalPath and the lock
// (none when there is no file yet, or an existing one this process cannot open: that one is still
// replaced, without a lock) in *lock. Fails with kInUse when another writer holds the lock, and with
// kWriteProtected when its owner may not write it (RefuseWriteProtected).
Result LockExistingOutput(platform::FileSystem& fs, const std::string& outputPath, std::string* finalPath,
                          std::unique_ptr<platform::FileLock>* lock);

}  // namespace tvx
