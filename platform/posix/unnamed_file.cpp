/*
 * Creates a file with no name in a folder, for scratch data that disappears when it is closed. It
 * first asks the kernel for an O_TMPFILE descriptor. Where the file system refuses that, it makes
 * a named file and unlinks it at once. The folder name is converted to the system's character set
 * first, and errno values become Error codes. TemporaryFolder picks TMPDIR when it is set and
 * convertible, and /tmp otherwise.
 */
#include "platform/unnamed_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/system_charset.h"

namespace tvx::platform {
namespace {

void SetError(Error* out, Error value) {
  if (out) *out = value;
}

Error ErrnoError(int e) {
  switch (e) {
    case ENOENT: case ENOTDIR: return Error::kNotFound;
    case EACCES: case EPERM: return Error::kPermission;
    case ENOSPC: case EDQUOT: return Error::kNoSpace;
    case EROFS: return Error::kReadOnly;
    case ENAMETOOLONG: return Error::kNameTooLong;
    default: return Error::kIo;
  }
}

// Where O_TMPFILE is missing (some file systems), a named file removed at once serves as well:
// it has a name only between two system calls.
int OpenRemovedAtOnce(const std::string& folder) {
  std::string pattern = folder + "/.tvx-spool-XXXXXX";
  const int fd = mkostemp(pattern.data(), O_CLOEXEC);
  if (fd >= 0) unlink(pattern.c_str());
  return fd;
}

}  // namespace

std::unique_ptr<File> CreateUnnamedFile(const std::string& folder, Error* error) {
  // An empty folder means the current one.
  auto name = NarrowToSystem(folder.empty() ? std::string(".") : folder);
  if (!name) {
    SetError(error, Error::kBadName);
    return nullptr;
  }
  // Mode 0600 keeps the file owner-only, and O_CLOEXEC keeps the descriptor out of child
  // processes.
  int fd = ::open(name->c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  // Only these errno values fall back to the unlinked named file; any other failure, such as
  // ENOENT, is reported at once.
  if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) fd = OpenRemovedAtOnce(*name);
  if (fd < 0) {
    SetError(error, ErrnoError(errno));
    return nullptr;
  }
  return AdoptDescriptor(fd, "w+b", error);
}

std::string TemporaryFolder() {
  const char* tmpdir = std::getenv("TMPDIR");
  if (tmpdir && *tmpdir) {
    // A TMPDIR that cannot be converted falls back to /tmp, as an unset one does.
    if (auto narrow = SystemToNarrow(tmpdir)) return *narrow;
  }
  return "/tmp";
}

}  // namespace tvx::platform
