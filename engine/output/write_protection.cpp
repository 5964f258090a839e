/*
 * Decides from a Stat of the path alone whether the owner-write bit forbids replacing it.
 */
#include "engine/output/write_protection.h"

#include <optional>

namespace tvx {

namespace {
constexpr std::uint32_t kOwnerWrite = 0200;
}  // namespace

Result RefuseWriteProtected(platform::FileSystem& fs, const std::string& path) {
  const std::optional<platform::FileInfo> info = fs.Stat(path);
  // A path that cannot be stat'ed, or a folder, passes.
  if (info && !info->is_directory && (info->permissions & kOwnerWrite) == 0) {
    return Result::Failure(ResultKind::kWriteProtected, path);
  }
  return Result::Ok();
}

}  // namespace tvx
