/*
 * Finds the path a replacing container is written to and locks it; links are resolved first, so
 * the protection check and the lock fall on the file that is replaced.
 */
#include "engine/output/lock.h"

#include "engine/output/write_protection.h"

namespace tvx {

Result LockExistingOutput(platform::FileSystem& fs, const std::string& outputPath, std::string* finalPath,
                          std::unique_ptr<platform::FileLock>* lock) {
  *finalPath = outputPath;
  if (!platform::Exists(fs, outputPath)) return Result::Ok();
  platform::Error why = platform::Error::kOk;
  if (auto resolved = fs.ResolvedPath(outputPath)) *finalPath = std::move(*resolved);
  if (Result writable = RefuseWriteProtected(fs, *finalPath); !writable.ok()) return writable;
  *lock = fs.LockExclusive(*finalPath, &why);
  // Any other failure to lock leaves *lock empty and the call still succeeds.
  if (!*lock && why == platform::Error::kInUse) return Result::Failure(ResultKind::kInUse, *finalPath, why);
  return Result::Ok();
}

}  // namespace tvx
