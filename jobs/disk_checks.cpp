/*
 * Both checks ask a newly made real file system on each call; nothing is kept between calls.
 */
#include "jobs/disk_checks.h"

#include "jobs/job_inputs.h"
#include "platform/file_system.h"

namespace tvx::jobs {

std::uint64_t GetFreeDiskSpace(const std::string& path) { return platform::RealFileSystem().FreeSpace(path); }

bool IsExistingFolder(const QString& path) {
  // An empty path is refused before any lookup.
  if (path.isEmpty()) return false;
  const std::optional<platform::FileInfo> info = platform::RealFileSystem().Stat(ToNarrow(path));
  return info && info->is_directory;
}

}  // namespace tvx::jobs
