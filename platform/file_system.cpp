/*
 * Provides the defaults and free helpers behind the File and FileSystem interfaces: a block copy
 * between files, error texts, Stat-based tests, and checks of names this program writes. The Below
 * methods first walk the folders of a relative path with LinkStat (FoldersBelow). Only when that
 * walk returns kOk do they call the plain path operation on the joined path. A subclass that
 * implements only the path primitives therefore gets all of them. The check and the act are
 * separate calls.
 */
#include "platform/file_system.h"

#include <algorithm>
#include <memory>

#include "platform/folder_maker.h"
#include "platform/path.h"

namespace tvx::platform {
namespace {
// Large enough that the data pass the streams' buffers untouched (ReadBlock and WriteBlock go
// straight to the operating system) and the calls cost little.
constexpr std::int64_t kCopyBlock = 1024 * 1024;
}  // namespace

// The buffer is min(size, 1 MiB) and left uninitialised. A copy of 3 MiB plus 10 bytes reads
// blocks of 1 MiB, 1 MiB, 1 MiB and then 10 bytes.
std::int64_t File::CopyFrom(File& source, std::int64_t size) {
  if (size <= 0) return 0;
  const std::size_t blockSize = static_cast<std::size_t>(std::min(size, kCopyBlock));
  auto block = std::make_unique_for_overwrite<char[]>(blockSize);
  std::int64_t copied = 0;
  while (copied < size) {
    const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(size - copied, kCopyBlock));
    const std::int64_t got = source.ReadBlock(block.get(), want);
    // A read or write failure returns -1 even when earlier blocks were already written. A read of
    // 0 writes nothing.
    if (got < 0 || (got > 0 && !WriteBlock(block.get(), static_cast<std::size_t>(got)))) return -1;
    copied += got;
    // A short read ends the copy. If 300 bytes arrive where 1 MiB was wanted, those 300 are
    // counted and returned.
    if (got < static_cast<std::int64_t>(want)) break;  // the source ended
  }
  return copied;
}

const char* ErrorText(Error error) {
  switch (error) {
    case Error::kOk: return "no error";
    case Error::kNotFound: return "no such file or folder";
    case Error::kPermission: return "permission denied";
    case Error::kExists: return "the file already exists";
    case Error::kNoSpace: return "no space left on the device";
    case Error::kIsDirectory: return "is a folder";
    case Error::kBadName: return "the name cannot be converted";
    case Error::kNameTooLong: return "the name is too long";
    case Error::kReadOnly: return "read-only file system";
    case Error::kInUse: return "in use by another program";
    case Error::kLink: return "a link is in the way (it is not followed)";
    case Error::kNotRegular: return "not a regular file";
    case Error::kDeviceName:
      return "Windows keeps this name for a device (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also with an extension): "
             "no file may have it";
    case Error::kUnsupported: return "the file system cannot do this";
    case Error::kIo: return "input/output error";
  }
  // Reached only for a value outside the enumerators, such as one made by a cast.
  return "unknown error";
}

bool IsSameFile(FileSystem& fs, const std::string& a, const std::string& b) {
  auto ia = fs.Stat(a);
  auto ib = fs.Stat(b);
  // Both names must exist. Stat follows links, so a link and its target count as the same file.
  return ia && ib && ia->device == ib->device && ia->inode == ib->inode;
}

bool Exists(FileSystem& fs, const std::string& path) { return fs.Stat(path).has_value(); }

bool IsDirectory(FileSystem& fs, const std::string& path) {
  auto info = fs.Stat(path);
  return info && info->is_directory;
}

std::optional<std::string> FreeSpaceFolder(FileSystem& fs, const std::string& path) {
  if (path.size() < 3) return std::nullopt;
  const std::string folder = IsDirectory(fs, path) ? path : ContainingFolder(path);
  // When the containing folder comes back empty, the current folder "." is measured instead.
  return folder.empty() ? std::string(".") : folder;
}

std::optional<std::vector<std::string>> SortedListing(std::vector<std::string> names, Error failure, Error* error) {
  if (failure != Error::kOk) {
    if (error) *error = failure;
    return std::nullopt;
  }
  // Sorted by std::string's byte order, not by how names read.
  std::sort(names.begin(), names.end());
  return names;
}

Error CheckOwnOutputName(FileSystem& fs, const std::string& path) { return CheckOwnOutputName(fs.LinkStat(path)); }

Error CheckOwnOutputName(const std::optional<FileInfo>& info) {
  if (!info) return Error::kOk;
  // The link check comes before the folder check, so a link to a folder is kLink, not
  // kIsDirectory.
  if (info->is_link) return Error::kLink;
  if (info->is_directory) return Error::kIsDirectory;
  return info->is_regular ? Error::kOk : Error::kNotRegular;
}

Error CheckPathBelow(FileSystem& fs, const std::string& folder, const std::string& relative) {
  std::string path = folder;
  // Only the folder parts are examined; the loop stops when no separator remains. For "a/b/c.txt"
  // it examines folder/a and folder/a/b, and then the whole path goes to CheckOwnOutputName.
  // Unlike FoldersBelow, empty, "." or ".." parts are not rejected here.
  for (std::size_t start = 0;;) {
    const std::size_t end = FindSeparator(relative, start);
    if (end == std::string::npos) break;
    path = JoinPath(path, std::string_view(relative).substr(start, end - start));
    start = end + 1;
    const std::optional<FileInfo> info = fs.LinkStat(path);
    // A missing folder ends the walk with kOk. A non-folder on the way is kNotFound.
    if (!info) return Error::kOk;
    if (info->is_link) return Error::kLink;
    if (!info->is_directory) return Error::kNotFound;
  }
  return CheckOwnOutputName(fs, JoinPath(folder, relative));
}

namespace {

// Whether the folders of `relative` below `root` are real folders (the default walk).
Error FoldersBelow(FileSystem& fs, const std::string& root, const std::string& relative) {
  // Every part is validated, the final name included, but only the folder parts are looked up.
  // Here a missing folder is kNotFound, not kOk. "a//b" fails with kBadName at its empty part.
  std::string path = root;
  for (std::size_t start = 0;;) {
    const std::size_t end = FindSeparator(relative, start);
    // With no separator left, the npos length takes the rest of the string as the final part.
    const std::string_view part = std::string_view(relative).substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") return Error::kBadName;
    if (end == std::string::npos) return Error::kOk;
    path = JoinPath(path, part);
    start = end + 1;
    const std::optional<FileInfo> info = fs.LinkStat(path);
    if (!info) return Error::kNotFound;
    if (info->is_link) return Error::kLink;
    if (!info->is_directory) return Error::kNotFound;
  }
}

}  // namespace

std::unique_ptr<File> FileSystem::CreateNewBelow(const std::string& root, const std::string& relative, Error* error,
                                                 std::size_t buffer_size) {
  // On a failed walk nothing is created, and *error gets the walk's reason.
  if (const Error folders = FoldersBelow(*this, root, relative); folders != Error::kOk) {
    if (error) *error = folders;
    return nullptr;
  }
  return CreateNew(JoinPath(root, relative), error, buffer_size);
}

Error FileSystem::CreateDirectoryBelow(const std::string& root, const std::string& relative) {
  if (const Error folders = FoldersBelow(*this, root, relative); folders != Error::kOk) return folders;
  return CreateDirectory(JoinPath(root, relative));
}

Error FileSystem::SetFolderAttributesBelow(const std::string& root, const std::string& relative,
                                           std::uint32_t permissions, std::int64_t seconds) {
  if (const Error folders = FoldersBelow(*this, root, relative); folders != Error::kOk) return folders;
  const std::string path = JoinPath(root, relative);
  if (const std::optional<FileInfo> info = LinkStat(path); !info || info->is_link || !info->is_directory) {
    // The final part must be a real folder: a link gives kLink, anything else kNotRegular, and
    // nothing at all kNotFound.
    return info && info->is_link ? Error::kLink : info ? Error::kNotRegular : Error::kNotFound;
  }
  // Times are set before permissions, so a failure here leaves the permissions as they were.
  if (const Error timed = SetTimes(path, seconds); timed != Error::kOk) return timed;
  return SetPermissions(path, permissions);
}

std::unique_ptr<FolderMaker> FileSystem::FolderMakerBelow(const std::string& root) {
  return WalkingFolderMaker(*this, root);
}

Error FileSystem::RenameBelow(const std::string& root, const std::string& from, const std::string& to) {
  // Both names are walked before anything is renamed; the first failure is returned and nothing
  // moves.
  if (const Error folders = FoldersBelow(*this, root, from); folders != Error::kOk) return folders;
  if (const Error folders = FoldersBelow(*this, root, to); folders != Error::kOk) return folders;
  return Rename(JoinPath(root, from), JoinPath(root, to));
}

Error FileSystem::RenameBelowNoReplace(const std::string& root, const std::string& from, const std::string& to) {
  if (const Error folders = FoldersBelow(*this, root, from); folders != Error::kOk) return folders;
  if (const Error folders = FoldersBelow(*this, root, to); folders != Error::kOk) return folders;
  return RenameNoReplace(JoinPath(root, from), JoinPath(root, to));
}

Error FileSystem::CheckReadable(const std::string& path) {
  Error error = Error::kOk;
  // The opened file is discarded at once, and its destructor closes it.
  return OpenForRead(path, &error) ? Error::kOk : error;
}

Error FileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  // LinkStat does not follow links, so even a dangling link at `to` counts as taken.
  if (LinkStat(to)) return Error::kExists;
  return Rename(from, to);
}

}  // namespace tvx::platform
