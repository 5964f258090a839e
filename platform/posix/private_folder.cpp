#include "platform/private_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_charset.h"

namespace tvx::platform {
namespace {

// Empties the folder open as `fd` (closed on return) and everything below it, without following a
// link: a link in the tree is removed as a link.
void EmptyFolder(int fd) {
  DIR* folder = ::fdopendir(fd);
  if (!folder) {
    ::close(fd);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = ::readdir(folder)) {
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int at = ::dirfd(folder);
  for (const std::string& name : names) {
    struct stat st;
    if (::fstatat(at, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      // A restored folder may be read-only, or closed even to its owner.
      ::fchmodat(at, name.c_str(), 0700, 0);
      const int below = ::openat(at, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      if (below >= 0) EmptyFolder(below);
      ::unlinkat(at, name.c_str(), AT_REMOVEDIR);
    } else {
      ::unlinkat(at, name.c_str(), 0);
    }
  }
  ::closedir(folder);
}

bool InMemory(const char* folder) {
  struct statfs fs;
  if (::statfs(folder, &fs) != 0) return false;
  return fs.f_type == TMPFS_MAGIC || fs.f_type == RAMFS_MAGIC;
}

}  // namespace

std::unique_ptr<PrivateFolder> PrivateFolder::Create(PrivateFolderProblem* problem, std::string* where) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  if (where) *where = runtime ? SystemToNarrow(runtime).value_or(runtime) : "";
  if (!runtime || runtime[0] != '/') {
    *problem = PrivateFolderProblem::kRuntimeFolderUnset;
    return nullptr;
  }
  // The folder the session keeps for its user alone: no one else may list or enter it.
  struct stat st;
  if (::stat(runtime, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid() || (st.st_mode & 077) != 0) {
    *problem = PrivateFolderProblem::kRuntimeFolderUnsafe;
    return nullptr;
  }
  if (!InMemory(runtime)) {
    *problem = PrivateFolderProblem::kRuntimeFolderOnDisk;
    return nullptr;
  }
  std::string pattern = std::string(runtime) + "/tvxencode-XXXXXX";
  // mkdtemp makes the folder 0700 in the one call.
  const std::optional<std::string> narrow = ::mkdtemp(pattern.data()) ? SystemToNarrow(pattern) : std::nullopt;
  if (!narrow) {
    ::rmdir(pattern.c_str());
    *problem = PrivateFolderProblem::kCannotCreate;
    return nullptr;
  }
  *problem = PrivateFolderProblem::kNone;
  return std::unique_ptr<PrivateFolder>(new PrivateFolder(*narrow));
}

std::optional<std::string> PrivateFolder::NewSubfolder() {
  const std::string path = path_ + "/" + std::to_string(++next_);
  const auto name = NarrowToSystem(path);
  if (!name || ::mkdir(name->c_str(), 0700) != 0) return std::nullopt;
  return path;
}

void RemovePrivateTree(const std::string& path) {
  const auto name = NarrowToSystem(path);
  if (!name) return;
  ::chmod(name->c_str(), 0700);
  const int fd = ::open(name->c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd >= 0) EmptyFolder(fd);
  ::rmdir(name->c_str());
}

PrivateFolder::~PrivateFolder() { RemovePrivateTree(path_); }

}  // namespace tvx::platform
