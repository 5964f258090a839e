/*
 * Keeps an in-memory file system: each regular file is a shared Node (data plus inode) held by
 * path, so hard links share one Node and one inode, and directories, FIFOs and links (stored with
 * absolute targets) sit in their own containers. Every public call takes mutex_ and passes its
 * path through Resolve before it looks anything up. OpenNode does the work of the four open calls
 * and returns a MemoryFile that holds the Node by shared_ptr, so bytes written show under every
 * name and stay while a handle is open. Exclusive locks are kept by inode in locked_inodes_.
 * Permissions, owners and times are accepted and never stored.
 */
#include "support/memory_file_system.h"

#include <algorithm>
#include <cstring>

#include "platform/path.h"

namespace tvx::testing {

using namespace tvx::platform;

namespace {

// 256 << 20 is 268,435,456 bytes; Write and Truncate fail past this size.
constexpr std::size_t kMaxFileSize = std::size_t{256} << 20;

// An error is stored only when the caller passed a place for it.
void SetError(Error* out, Error value) {
  if (out) *out = value;
}

// Each handle keeps its own position over a shared Node: two handles on one file read and write
// the same string at separate positions.
class MemoryFile final : public File {
 public:
  MemoryFile(std::shared_ptr<MemoryFileSystem::Node> node, bool writable)
      : node_(std::move(node)), writable_(writable) {}

  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::string& data = node_->data;
    // At or past the end a read returns 0, as at end of file.
    if (position_ >= static_cast<std::int64_t>(data.size())) return 0;
    // For example, with 10 bytes of data, position 7 and size 8, n = min(8, 3) = 3.
    std::size_t n = std::min(size, data.size() - static_cast<std::size_t>(position_));
    std::memcpy(buffer, data.data() + position_, n);
    position_ += static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
  }

  bool Write(const void* buffer, std::size_t size) override {
    if (!writable_) return false;
    std::string& data = node_->data;
    std::size_t end = static_cast<std::size_t>(position_) + size;
    // Behaves like a full disk rather than ask for gigabytes of memory.
    if (end > kMaxFileSize) return false;
    // Writing past the end fills the gap with zeros: 4 bytes of data, position 10, 2 bytes
    // written: resized to 12, and bytes 4 to 9 are zero.
    if (end > data.size()) data.resize(end, '\0');
    std::memcpy(data.data() + position_, buffer, size);
    position_ = static_cast<std::int64_t>(end);
    return true;
  }

  bool Seek(std::int64_t offset, SeekFrom from) override {
    std::int64_t base = from == SeekFrom::kBegin ? 0 : from == SeekFrom::kCurrent ? position_ : Size();
    // On overflow or a negative result the position is left unchanged. Seeking past the end is
    // allowed, and a later write fills the gap.
    if (__builtin_add_overflow(base, offset, &base) || base < 0) return false;
    position_ = base;
    return true;
  }

  std::int64_t Tell() override { return position_; }
  std::int64_t Size() override { return static_cast<std::int64_t>(node_->data.size()); }
  // As InfoAt says of a file, without its number of names.
  std::optional<platform::FileInfo> Info() override {
    platform::FileInfo info;
    info.is_regular = true;
    info.permissions = 0600;
    info.size = Size();
    info.inode = node_->inode;
    return info;
  }
  bool Flush() override { return true; }
  bool Sync() override { return true; }
  bool Truncate(std::int64_t size) override {
    // The cap is compared as unsigned only after the negative case has been refused.
    if (!writable_ || size < 0 || static_cast<std::uint64_t>(size) > kMaxFileSize) return false;
    // The shared Node is resized, so every name and every open handle sees the new length.
    node_->data.resize(static_cast<std::size_t>(size), '\0');
    return true;
  }
  bool Close() override { return true; }
  // Permissions, owners and times are not kept here; the file takes them as the real one does.
  Error SetPermissions(std::uint32_t) override { return Error::kOk; }
  Error SetOwner(std::uint32_t, std::uint32_t) override { return Error::kOk; }
  Error SetTimes(std::int64_t) override { return Error::kOk; }

 private:
  std::shared_ptr<MemoryFileSystem::Node> node_;
  bool writable_;
  std::int64_t position_ = 0;
};

}  // namespace

// While it lives, its inode stays in locked_inodes_. The destructor takes the file system's mutex,
// so the file system must still exist when a Lock is destroyed.
class MemoryFileSystem::Lock final : public FileLock {
 public:
  Lock(MemoryFileSystem& fs, std::uint64_t inode) : fs_(fs), inode_(inode) {}
  ~Lock() override {
    std::lock_guard lock(fs_.mutex_);
    fs_.locked_inodes_.erase(inode_);
  }

 private:
  MemoryFileSystem& fs_;
  std::uint64_t inode_;
};

// "/" is a directory from the start, so it can be listed and created under on an empty system.
MemoryFileSystem::MemoryFileSystem() { directories_.insert("/"); }

void MemoryFileSystem::SetFile(const std::string& path, std::string contents) {
  std::lock_guard lock(mutex_);
  // A fresh Node with a fresh inode replaces any file at that name; other names that shared the
  // old Node keep the old data.
  files_[path] = std::make_shared<Node>(Node{std::move(contents), next_inode_++});
}

void MemoryFileSystem::SetLink(const std::string& path, const std::string& target) {
  std::lock_guard lock(mutex_);
  // A relative target is joined with the link's folder here, so Resolve only ever substitutes
  // absolute paths.
  links_[path] = target.starts_with('/') ? target : JoinPath(FolderPart(path), target);
}

void MemoryFileSystem::SetHardLink(const std::string& path, const std::string& existing) {
  std::lock_guard lock(mutex_);
  // at() throws std::out_of_range when `existing` has no file. Both names share one Node, so
  // writes through one name show through the other.
  files_[path] = files_.at(existing);
}

void MemoryFileSystem::SetFifo(const std::string& path) {
  std::lock_guard lock(mutex_);
  fifos_.insert(path);
}

std::optional<std::string> MemoryFileSystem::LinkTarget(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = links_.find(path);
  if (it == links_.end()) return std::nullopt;
  return it->second;
}

std::optional<std::string> MemoryFileSystem::GetFile(const std::string& path) const {
  std::lock_guard lock(mutex_);
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  return it->second->data;
}

std::vector<std::string> MemoryFileSystem::FilePaths() const {
  std::lock_guard lock(mutex_);
  std::vector<std::string> out;
  for (const auto& [path, node] : files_) out.push_back(path);
  return out;
}

std::vector<std::string> MemoryFileSystem::DirectoryPaths() const {
  std::lock_guard lock(mutex_);
  return {directories_.begin(), directories_.end()};
}

// Each pass looks at the prefixes that end before each '/', left to right, and swaps the first one
// that is a link for its target plus the rest, then starts over. With links_ {"/a": "/b"}, "/a/c"
// becomes "/b/c" and the next pass finds nothing. There are at most 16 swaps.
std::string MemoryFileSystem::Resolve(const std::string& path, bool followLast) const {
  std::string out = path;
  // A loop of links ends here as the real system's ELOOP would: at a name that opens nothing.
  for (int hops = 0; hops < 16 && !links_.empty(); ++hops) {
    bool changed = false;
    // The search starts at index 1, so a leading '/' never splits off an empty prefix.
    for (std::size_t at = out.find('/', 1);; at = out.find('/', at + 1)) {
      const bool last = at == std::string::npos;
      if (!last || followLast) {
        // The whole path is looked up only at the final step, and only when followLast.
        auto it = links_.find(last ? out : out.substr(0, at));
        if (it != links_.end()) {
          out = it->second + (last ? std::string() : out.substr(at));
          changed = true;
          break;
        }
      }
      if (last) break;
    }
    if (!changed) break;
  }
  return out;
}

// The folder is taken literally, not resolved. Names from all four containers whose folder part is
// `path` are listed and sorted, so a file with two hard links in one folder appears once under
// each name.
std::optional<std::vector<std::string>> MemoryFileSystem::ListFolder(const std::string& path, platform::Error* error) {
  std::lock_guard lock(mutex_);
  if (!directories_.count(path)) {
    if (error) *error = platform::Error::kNotFound;
    return std::nullopt;
  }
  std::vector<std::string> names;
  auto add = [&](const std::string& child) {
    // The folder itself is left out, since its own entry could match its folder part.
    if (child != path && FolderPart(child) == path) names.push_back(LastComponent(child));
  };
  for (const auto& [child, node] : files_) add(child);
  for (const std::string& child : directories_) add(child);
  for (const auto& [child, target] : links_) add(child);
  for (const std::string& child : fifos_) add(child);
  std::sort(names.begin(), names.end());
  return names;
}

bool MemoryFileSystem::Taken(const std::string& path) const {
  return files_.count(path) || directories_.count(path) || links_.count(path) || fifos_.count(path);
}

bool MemoryFileSystem::ParentExists(const std::string& path) const {
  std::string parent = FolderPart(path);
  // A path with no folder part passes. The parent is resolved in full, so a link to a directory
  // also serves as a parent.
  return parent.empty() || directories_.count(Resolve(parent, true)) > 0;
}

std::unique_ptr<File> MemoryFileSystem::OpenNode(const std::string& given, bool create, bool truncate,
                                                 bool exclusive, bool writable, Error* error) {
  std::lock_guard lock(mutex_);
  // Creating does not follow a link at the end (O_NOFOLLOW, O_EXCL); reading does.
  const std::string path = Resolve(given, !create);
  // The path is tested after resolution, so a followed link to a directory is refused here too.
  if (directories_.count(path)) {
    SetError(error, Error::kIsDirectory);
    return nullptr;
  }
  if (links_.count(path) || fifos_.count(path)) {
    // For exclusive opens a link or a FIFO at the name reports kExists, as O_EXCL does. Otherwise
    // a link gives kLink and a FIFO gives kNotRegular.
    SetError(error, exclusive ? Error::kExists : links_.count(path) ? Error::kLink : Error::kNotRegular);
    return nullptr;
  }
  auto it = files_.find(path);
  if (it == files_.end()) {
    // A new file is made only when its parent directory exists; otherwise the result is kNotFound,
    // as for a missing file.
    if (!create || !ParentExists(path)) {
      SetError(error, Error::kNotFound);
      return nullptr;
    }
    it = files_.emplace(path, std::make_shared<Node>(Node{{}, next_inode_++})).first;
  } else if (exclusive) {
    SetError(error, Error::kExists);
    return nullptr;
  } else if (truncate) {
    // Truncation empties the shared Node, so every name and every open handle sees the file empty.
    it->second->data.clear();
  }
  SetError(error, Error::kOk);
  return std::make_unique<MemoryFile>(it->second, writable);
}

// The buffer size is ignored by every open call here.
std::unique_ptr<File> MemoryFileSystem::OpenForRead(const std::string& path, Error* error, std::size_t) {
  return OpenNode(path, false, false, false, false, error);
}

std::unique_ptr<File> MemoryFileSystem::Create(const std::string& path, Error* error, std::size_t) {
  return OpenNode(path, true, true, false, true, error);
}

std::unique_ptr<File> MemoryFileSystem::OpenForUpdate(const std::string& path, Error* error, std::size_t) {
  // As O_NOFOLLOW: a link at the name is refused.
  if (LinkTarget(path)) {
    SetError(error, Error::kLink);
    return nullptr;
  }
  return OpenNode(path, false, false, false, true, error);
}

std::unique_ptr<File> MemoryFileSystem::CreateNew(const std::string& path, Error* error, std::size_t) {
  return OpenNode(path, true, true, true, true, error);
}

Error MemoryFileSystem::Remove(const std::string& given) {
  std::lock_guard lock(mutex_);
  // The end is not followed, so a link is removed and not its target. Directories are never
  // removed: they give kNotFound.
  const std::string path = Resolve(given, false);
  return files_.erase(path) || links_.erase(path) || fifos_.erase(path) ? Error::kOk : Error::kNotFound;
}

Error MemoryFileSystem::Rename(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  return RenameHeld(from, to, true);
}

Error MemoryFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  std::lock_guard lock(mutex_);
  return RenameHeld(from, to, false);
}

Error MemoryFileSystem::RenameHeld(const std::string& givenFrom, const std::string& givenTo, bool replace) {
  const std::string from = Resolve(givenFrom, false);
  const std::string to = Resolve(givenTo, false);
  // A directory at the new name, or a missing parent, gives kNotFound.
  if (directories_.count(to) || !ParentExists(to)) return Error::kNotFound;
  // Decided under the one lock, as the real call decides in one step.
  if (!replace && Taken(to)) return Error::kExists;
  // Whatever has the new name, a link or a FIFO too, is replaced; a link is moved, not followed.
  if (auto it = files_.find(from); it != files_.end()) {
    // The shared_ptr is copied before erase(it) invalidates the iterator, and files_[to] then
    // replaces any file of that name.
    auto node = it->second;
    files_.erase(it);
    links_.erase(to);
    fifos_.erase(to);
    files_[to] = node;
    return Error::kOk;
  }
  if (auto it = links_.find(from); it != links_.end()) {
    const std::string target = it->second;
    links_.erase(it);
    files_.erase(to);
    fifos_.erase(to);
    links_[to] = target;
    return Error::kOk;
  }
  // Directories and FIFOs are not renamed: they give kNotFound.
  return Error::kNotFound;
}

Error MemoryFileSystem::CreateDirectory(const std::string& given) {
  std::lock_guard lock(mutex_);
  const std::string path = Resolve(given, false);
  // Anything that has the name, of any kind, gives kExists before the parent is checked.
  if (Taken(path)) return Error::kExists;
  if (!ParentExists(path)) return Error::kNotFound;
  directories_.insert(path);
  return Error::kOk;
}

// Kinds are checked in this order: link, directory, FIFO, file. A FIFO returns a default FileInfo
// with no kind flag set.
std::optional<FileInfo> MemoryFileSystem::InfoAt(const std::string& path, bool countNames) const {
  FileInfo info;
  if (links_.count(path)) {
    info.is_link = true;
    return info;
  }
  if (directories_.count(path)) {
    info.is_directory = true;
    return info;
  }
  if (fifos_.count(path)) return info;
  auto it = files_.find(path);
  if (it == files_.end()) return std::nullopt;
  info.is_regular = true;
  info.permissions = 0600;  // no modes are kept: every file is its owner's, and writable
  info.size = static_cast<std::int64_t>(it->second->data.size());
  info.inode = it->second->inode;
  if (countNames) {
    // Counts the names that share this Node; a file plus one SetHardLink gives 2.
    info.links = static_cast<std::uint64_t>(
        std::count_if(files_.begin(), files_.end(), [&](const auto& entry) { return entry.second == it->second; }));
  }
  return info;
}

std::optional<FileInfo> MemoryFileSystem::Stat(const std::string& path) {
  std::lock_guard lock(mutex_);
  // Stat follows a link at the end and skips the count of names; LinkStat does neither.
  return InfoAt(Resolve(path, true), false);
}

std::optional<FileInfo> MemoryFileSystem::LinkStat(const std::string& path) {
  std::lock_guard lock(mutex_);
  return InfoAt(Resolve(path, false), true);
}

// All bits set, the largest uint64: space never runs out here.
std::uint64_t MemoryFileSystem::FreeSpace(const std::string&) { return ~std::uint64_t{0}; }

Error MemoryFileSystem::SyncDirectory(const std::string&) { return Error::kOk; }

Error MemoryFileSystem::SetPermissions(const std::string& given, std::uint32_t) {
  std::lock_guard lock(mutex_);
  // Succeeds for anything that has the resolved name and changes nothing.
  return Taken(Resolve(given, true)) ? Error::kOk : Error::kNotFound;
}

// Times and owners go through the same check of the name.
Error MemoryFileSystem::SetTimes(const std::string& path, std::int64_t) { return SetPermissions(path, 0); }
Error MemoryFileSystem::SetOwner(const std::string& path, std::uint32_t, std::uint32_t) {
  return SetPermissions(path, 0);
}

std::unique_ptr<FileLock> MemoryFileSystem::LockExclusive(const std::string& given, Error* error) {
  std::lock_guard lock(mutex_);
  const std::string path = Resolve(given, true);
  auto it = files_.find(path);
  if (it == files_.end()) {
    SetError(error, directories_.count(path) ? Error::kIsDirectory : Error::kNotFound);
    return nullptr;
  }
  // Locks are keyed by inode, so locking a file through two hard-link names conflicts: the second
  // attempt gets kInUse until the first Lock is destroyed.
  if (!locked_inodes_.insert(it->second->inode).second) {
    SetError(error, Error::kInUse);
    return nullptr;
  }
  SetError(error, Error::kOk);
  return std::make_unique<Lock>(*this, it->second->inode);
}

std::optional<std::string> MemoryFileSystem::ResolvedPath(const std::string& given, Error* error) {
  std::lock_guard lock(mutex_);
  // The end is followed, so the name returned is the one reached after every link, such as "/b/c"
  // for "/a/c" with "/a" linked to "/b".
  const std::string path = Resolve(given, true);
  const bool exists = Taken(path);
  SetError(error, exists ? Error::kOk : Error::kNotFound);
  if (!exists) return std::nullopt;
  return path;
}

}  // namespace tvx::testing
