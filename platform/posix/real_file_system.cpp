// The real file system: C streams with large buffers, POSIX calls for the rest. Narrow paths are
// converted from GB18030 to the system's character set (UTF-8, or GB18030 itself) before every call.
#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <optional>
#include <cstdio>
#include <cstdlib>
#include <utility>
#include <vector>

#include "platform/file_system.h"
#include "platform/folder_maker.h"
#include "platform/path.h"
#include "platform/stdio_file.h"
#include "platform/system_charset.h"

namespace tvx::platform {
namespace {

// Files from this size on are read with the kernel told that the reading is sequential.
constexpr off_t kSequentialAdviceMin = 8 * 1024 * 1024;

// Below this a block moved past a stream's buffer saves less than the calls cost.
constexpr std::size_t kMinDirectBlock = 64 * 1024;

// Below this a copy through the streams' buffers costs less than the calls that set them aside.
constexpr std::int64_t kKernelCopyMin = 1024 * 1024;

// After each this many bytes written, the disk is asked to start on what the kernel holds of the
// file, so that the sync at the end waits only for the last of it instead of all of it.
constexpr std::uint64_t kWriteBehind = 8 * 1024 * 1024;

// Errors by which copy_file_range says it cannot copy between these two files at all.
bool FallBackFromKernelCopy(int e) {
  return e == ENOSYS || e == EXDEV || e == EINVAL || e == EOPNOTSUPP || e == EPERM || e == EBADF;
}

void SetError(Error* out, Error value) {
  if (out) *out = value;
}

// Opens `name` (in the system's character set) without blocking, so that a FIFO at the path is
// refused by its kind instead of waiting for a peer: -1 with errno on failure.
int OpenWithoutWaiting(const char* name, int flags, mode_t permissions = 0666) {
  return ::open(name, flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, permissions);
}

// What an open descriptor is: kOk with *st for a regular file, else why it is not one.
Error RegularFile(int fd, struct stat* st) {
  if (fstat(fd, st) != 0) return FromErrno(errno);
  if (!S_ISREG(st->st_mode)) return S_ISDIR(st->st_mode) ? Error::kIsDirectory : Error::kNotRegular;
  return Error::kOk;
}

// Reads up to `size` bytes on the descriptor, on past interrupted and partial reads: the count
// read, short only at the end of the file; -1 on an error (errno says which).
std::int64_t ReadFully(int fd, void* buffer, std::size_t size) {
  auto* bytes = static_cast<char*>(buffer);
  std::size_t done = 0;
  while (done < size) {
    const ssize_t n = ::read(fd, bytes + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;  // the end of the file
    done += static_cast<std::size_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

// An open descriptor, closed with the object.
class Descriptor {
 public:
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) ::close(fd_);
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  int get() const { return fd_; }
  // Closes the held descriptor and holds `fd` instead.
  void Reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  // Gives the descriptor up to the caller.
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The lock lives on the open file description: closing the descriptor releases it.
class DescriptorLock final : public FileLock {
 public:
  explicit DescriptorLock(int fd) : fd_(fd) {}

 private:
  Descriptor fd_;
};

// The POSIX file: a block larger than the stream's buffer moves on the descriptor, and between two
// of these files the kernel copies.
class DescriptorFile final : public StdioFile {
 public:
  using StdioFile::StdioFile;

  // What fstat found when the file was opened for reading, which Info then answers with.
  void KeepOpenedState(const struct stat& st) { opened_ = st; }

  std::optional<FileInfo> Info() override;

  // The open descriptor, for the calls that work on it; nullopt once closed.
  std::optional<int> descriptor() const {
    if (!stream()) return std::nullopt;
    return fileno(stream());
  }

  // A block smaller than the stream's buffer is cheaper to gather in it. A larger one moves on
  // the descriptor once the stream has given up what it holds: flushing hands over what it
  // buffered for writing, or gives back (by seeking the descriptor) what it read ahead; a flushed
  // stream forgets the position it cached and goes on from the descriptor's, so its own reads,
  // writes and positions follow the block.
  bool Write(const void* buffer, std::size_t size) override {
    if (!StdioFile::Write(buffer, size)) return false;
    Written(size);
    return true;
  }

  std::int64_t ReadBlock(void* buffer, std::size_t size) override {
    if (!stream()) return -1;
    if (size < std::max(buffer_size(), kMinDirectBlock)) return Read(buffer, size);
    if (std::fflush(stream()) != 0) return Failed(-1);
    const std::int64_t done = ReadFully(fileno(stream()), buffer, size);
    return done < 0 ? Failed(-1) : done;
  }

  bool WriteBlock(const void* buffer, std::size_t size) override {
    if (!stream()) return false;
    if (size < std::max(buffer_size(), kMinDirectBlock)) return Write(buffer, size);
    if (std::fflush(stream()) != 0) return Failed(false);
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      const ssize_t n = ::write(fileno(stream()), bytes + done, size - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return Failed(false);
      done += static_cast<std::size_t>(n);
    }
    Written(size);
    return true;
  }

  // Between two open files of this file system the kernel copies (copy_file_range); elsewhere,
  // or where the kernel cannot (other file systems, old kernels), the blocks of the default.
  std::int64_t CopyFrom(File& source, std::int64_t size) override {
    auto* from = dynamic_cast<DescriptorFile*>(&source);
    if (!from || !from->stream() || !stream() || size < kKernelCopyMin) return File::CopyFrom(source, size);
    // The streams' buffers are set aside: what is written so far goes out, and the copy starts at
    // the source's logical position.
    if (std::fflush(stream()) != 0) return Failed(-1);
    off_t in = ftello(from->stream());
    off_t out = ftello(stream());
    // A pipe has no position to copy at: the blocks of the default serve it.
    if ((in < 0 || out < 0) && errno == ESPIPE) return File::CopyFrom(source, size);
    if (in < 0 || out < 0) return Failed(-1);
    std::int64_t copied = 0;
    while (copied < size) {
      // In steps of kWriteBehind, so that the disk starts on each while the next is copied.
      const auto step = static_cast<std::size_t>(std::min<std::int64_t>(size - copied, kWriteBehind));
      const ssize_t n = copy_file_range(fileno(from->stream()), &in, fileno(stream()), &out, step, 0);
      if (n < 0 && copied == 0 && FallBackFromKernelCopy(errno)) return File::CopyFrom(source, size);
      if (n < 0) return Failed(-1);
      if (n == 0) break;  // the source ended
      copied += n;
      Written(static_cast<std::uint64_t>(n));
    }
    // Both streams continue where the copy stopped.
    if (fseeko(from->stream(), in, SEEK_SET) != 0 || fseeko(stream(), out, SEEK_SET) != 0) return Failed(-1);
    return copied;
  }

  std::int64_t ReadAt(void* buffer, std::size_t size, std::int64_t offset, Error* error) override {
    if (!stream()) return kCannotReadAt;
    auto* bytes = static_cast<char*>(buffer);
    std::size_t done = 0;
    do {  // a read of nothing too asks the descriptor, which says whether it has positions
      const ssize_t n = ::pread(fileno(stream()), bytes + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == ESPIPE) return kCannotReadAt;
      if (n < 0) {
        SetError(error, FromErrno(errno));
        return -1;
      }
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
    } while (done < size);
    return static_cast<std::int64_t>(done);
  }

  // fallocate, not posix_fallocate: where the file system cannot reserve room, the C library's
  // fallback would write every byte as zeros first, which costs more than it saves.
  bool Allocate(std::int64_t size) override {
    if (!stream() || size <= 0) return false;
    if (std::fflush(stream()) != 0) return Failed(false);
    int e = 0;
    do {
      e = ::fallocate(fileno(stream()), 0, 0, static_cast<off_t>(size)) == 0 ? 0 : errno;
    } while (e == EINTR);
    if (e == 0) return true;
    errno = e;
    return Failed(false);
  }

  Error WriteAt(const void* buffer, std::size_t size, std::int64_t offset) override {
    if (!stream()) return Error::kUnsupported;
    const auto* bytes = static_cast<const char*>(buffer);
    std::size_t done = 0;
    do {  // a write of nothing too asks the descriptor, which says whether it has positions
      const ssize_t n = ::pwrite(fileno(stream()), bytes + done, size - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && errno == ESPIPE) return Error::kUnsupported;
      if (n < 0) return FromErrno(errno);
      if (n == 0 && size > 0) return Error::kIo;
      done += static_cast<std::size_t>(n);
    } while (done < size);
    // No write-behind here: started from the writing threads it slowed them more than the closing
    // sync gained.
    return Error::kOk;
  }

 private:
  // Counts bytes written; past kWriteBehind the writing-out starts, without waiting for it. Only a
  // hint: where the file system cannot, the sync does it all as before.
  void Written(std::uint64_t bytes) {
    unstarted_ += bytes;
    if (unstarted_ < kWriteBehind) return;
    unstarted_ = 0;
    sync_file_range(fileno(stream()), 0, 0, SYNC_FILE_RANGE_WRITE);
  }

  std::optional<struct stat> opened_;
  std::uint64_t unstarted_ = 0;  // bytes written since the writing-out was last started
};

// Makes a File of a descriptor just opened with `flags`: only a regular file is kept. Closes it
// on failure.
std::unique_ptr<File> AdoptOpened(int fd, int flags, const char* mode, Error* error, std::size_t buffer_size);

std::unique_ptr<File> OpenStream(const std::string& path, int flags, const char* mode, Error* error,
                                 std::size_t buffer_size, mode_t permissions = 0666) {
  auto name = NarrowToSystem(path);
  if (!name) {
    SetError(error, Error::kBadName);
    return nullptr;
  }
  const int fd = OpenWithoutWaiting(name->c_str(), flags, permissions);
  if (fd < 0) {
    SetError(error, FromErrno(errno));
    return nullptr;
  }
  return AdoptOpened(fd, flags | O_NONBLOCK, mode, error, buffer_size);
}

std::unique_ptr<File> AdoptOpened(int fd, int flags, const char* mode, Error* error, std::size_t buffer_size) {
  struct stat st;
  if (const Error kind = RegularFile(fd, &st); kind != Error::kOk) {
    SetError(error, kind);
    ::close(fd);
    return nullptr;
  }
  // Regular files never block; for writing the flag goes, so that nothing later sees EAGAIN. Reads
  // of a regular file do not heed it, so a file opened for reading keeps it and is spared the call
  // (many small sources). The other status flags are `flags`' (F_SETFL ignores their access and
  // creation flags): no need to ask for them.
  if ((flags & O_NONBLOCK) != 0 && (flags & O_ACCMODE) != O_RDONLY && fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    SetError(error, FromErrno(errno));
    ::close(fd);
    return nullptr;
  }
  // A file read from start to end never needs a buffer larger than itself; opening many small
  // files then costs no large allocations.
  if ((flags & O_ACCMODE) == O_RDONLY) {
    buffer_size = std::min(buffer_size, FittingBuffer(static_cast<std::uint64_t>(st.st_size)));
    // Sources and containers are read front to back: a larger read-ahead keeps the disk busy
    // while a block is transformed. Small files gain nothing for the call.
    if (st.st_size >= kSequentialAdviceMin) posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  }
  std::unique_ptr<File> file = AdoptDescriptor(fd, mode, error, buffer_size);
  if (file && (flags & O_ACCMODE) == O_RDONLY) static_cast<DescriptorFile&>(*file).KeepOpenedState(st);
  return file;
}

FileInfo InfoFrom(const struct stat& st) {
  FileInfo info;
  info.size = static_cast<std::int64_t>(st.st_size);
  info.access_time = static_cast<std::int64_t>(st.st_atim.tv_sec);
  info.modification_time = static_cast<std::int64_t>(st.st_mtim.tv_sec);
  info.is_directory = S_ISDIR(st.st_mode);
  info.is_regular = S_ISREG(st.st_mode);
  info.is_link = S_ISLNK(st.st_mode);
  info.links = static_cast<std::uint64_t>(st.st_nlink);
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.permissions = static_cast<std::uint32_t>(st.st_mode & 07777);
  info.owner = static_cast<std::uint32_t>(st.st_uid);
  info.group = static_cast<std::uint32_t>(st.st_gid);
  return info;
}

std::optional<FileInfo> DescriptorFile::Info() {
  if (opened_) return InfoFrom(*opened_);
  // A file written to: what it holds now, its buffered bytes included.
  struct stat st;
  if (!stream() || std::fflush(stream()) != 0 || ::fstat(fileno(stream()), &st) != 0) return Failed(std::nullopt);
  return InfoFrom(st);
}

// Whether an openat that failed with `failure` met a symbolic link named `name` in `folder`.
bool FailedAtLink(int folder, const std::string& name, int failure) {
  struct stat st;
  return (failure == ELOOP || failure == ENOTDIR) && ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
         S_ISLNK(st.st_mode);
}

// The folder that holds the last part of `relative`, walked down from `root` without following a
// link on the way (see FileSystem::CreateNewBelow); *last gets that part in the system's
// character set. -1 with *error set on failure.
int OpenParentBelow(const std::string& root, const std::string& relative, std::string* last, Error* error) {
  const auto rootName = NarrowToSystem(root.empty() ? std::string(".") : root);
  const auto name = NarrowToSystem(relative);
  if (!rootName || !name) {
    SetError(error, Error::kBadName);
    return -1;
  }
  Descriptor folder(::open(rootName->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.get() < 0) {
    SetError(error, FromErrno(errno));
    return -1;
  }
  for (std::size_t start = 0;;) {
    const std::size_t end = name->find('/', start);
    const std::string part = name->substr(start, end == std::string::npos ? end : end - start);
    if (part.empty() || part == "." || part == "..") {
      SetError(error, Error::kBadName);
      return -1;
    }
    if (end == std::string::npos) {
      *last = part;
      return folder.Release();
    }
    const int next = ::openat(folder.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) {
      const int failure = errno;
      SetError(error, FailedAtLink(folder.get(), part, failure) ? Error::kLink : FromErrno(failure));
      return -1;
    }
    folder.Reset(next);
    start = end + 1;
  }
}

// Renames in one call that fails (EEXIST) when the target's name is taken. Where the file system
// cannot (EINVAL), a new name and the old one's removal do the same: link never replaces either.
Error RenameAtNoReplace(int fromFolder, const std::string& from, int toFolder, const std::string& to) {
  if (::renameat2(fromFolder, from.c_str(), toFolder, to.c_str(), RENAME_NOREPLACE) == 0) return Error::kOk;
  if (errno != EINVAL && errno != ENOSYS) return FromErrno(errno);
  if (::linkat(fromFolder, from.c_str(), toFolder, to.c_str(), 0) != 0) return FromErrno(errno);
  return ::unlinkat(fromFolder, from.c_str(), 0) == 0 ? Error::kOk : FromErrno(errno);
}

// Opens the folders that hold `from` and `to` below `root` (OpenParentBelow) and renames in them
// with `rename` (renameat, or RenameAtNoReplace).
template <typename Rename>
Error RenameInFolders(const std::string& root, const std::string& from, const std::string& to, Rename rename) {
  std::string fromLast, toLast;
  Error error = Error::kOk;
  const Descriptor fromFolder(OpenParentBelow(root, from, &fromLast, &error));
  if (fromFolder.get() < 0) return error;
  // A temporary name beside its real one: the folder is walked to once.
  if (platform::FolderPart(from) == platform::FolderPart(to)) {
    toLast = platform::LastComponent(to);
    const auto system = NarrowToSystem(toLast);
    if (!system) return Error::kBadName;
    return rename(fromFolder.get(), fromLast, fromFolder.get(), *system);
  }
  const Descriptor toFolder(OpenParentBelow(root, to, &toLast, &error));
  if (toFolder.get() < 0) return error;
  return rename(fromFolder.get(), fromLast, toFolder.get(), toLast);
}

class RealFs final : public FileSystem {
 public:
  std::unique_ptr<File> OpenForRead(const std::string& path, Error* error, std::size_t buffer_size) override {
    return OpenStream(path, O_RDONLY, "rb", error, buffer_size);
  }
  std::unique_ptr<File> Create(const std::string& path, Error* error, std::size_t buffer_size) override {
    // Not through a link at the name: O_TRUNC would empty whatever it points at.
    return OpenStream(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW, "w+b", error, buffer_size);
  }
  std::unique_ptr<File> OpenForUpdate(const std::string& path, Error* error, std::size_t buffer_size) override {
    return OpenStream(path, O_RDWR | O_NOFOLLOW, "r+b", error, buffer_size);
  }
  std::unique_ptr<File> CreateNew(const std::string& path, Error* error, std::size_t buffer_size) override {
    // Owner-only from the start: the data may be plaintext, and others must not open it meanwhile.
    return OpenStream(path, O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW, "w+b", error, buffer_size, kPrivatePermissions);
  }

  std::unique_ptr<File> CreateNewBelow(const std::string& root, const std::string& relative, Error* error,
                                       std::size_t buffer_size) override {
    std::string last;
    const Descriptor folder(OpenParentBelow(root, relative, &last, error));
    if (folder.get() < 0) return nullptr;
    constexpr int kFlags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW;
    const int fd = ::openat(folder.get(), last.c_str(), kFlags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY, kPrivatePermissions);
    if (fd < 0) {
      SetError(error, FromErrno(errno));
      return nullptr;
    }
    return AdoptOpened(fd, kFlags | O_NONBLOCK, "w+b", error, buffer_size);
  }

  std::unique_ptr<File> CreateUnnamedBelow(const std::string& root, const std::string& relative, Error* error,
                                           std::size_t buffer_size) override {
    std::string last;
    const Descriptor folder(OpenParentBelow(root, relative, &last, error));
    if (folder.get() < 0) return nullptr;
    // Without O_EXCL, so that LinkBelow may give it a name.
    constexpr int kFlags = O_RDWR | O_TMPFILE;
    const int fd = ::openat(folder.get(), ".", kFlags | O_CLOEXEC | O_NOCTTY, kPrivatePermissions);
    if (fd < 0) {
      // The file system (or the kernel) has no files without a name.
      SetError(error, errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL ? Error::kUnsupported : FromErrno(errno));
      return nullptr;
    }
    return AdoptOpened(fd, O_RDWR, "w+b", error, buffer_size);
  }

  Error LinkBelow(File& file, const std::string& root, const std::string& relative) override {
    auto* own = dynamic_cast<DescriptorFile*>(&file);
    if (!own || !own->descriptor()) return Error::kUnsupported;
    std::string last;
    Error error = Error::kOk;
    const Descriptor folder(OpenParentBelow(root, relative, &last, &error));
    if (folder.get() < 0) return error;
    // linkat never replaces: a name taken meanwhile gives EEXIST. Through /proc, as any process
    // may; AT_EMPTY_PATH where /proc is not mounted (it needs a privilege).
    const std::string self = "/proc/self/fd/" + std::to_string(*own->descriptor());
    if (::linkat(AT_FDCWD, self.c_str(), folder.get(), last.c_str(), AT_SYMLINK_FOLLOW) == 0) return Error::kOk;
    if (errno != ENOENT || ::access("/proc/self/fd", F_OK) == 0) return FromErrno(errno);
    return ::linkat(*own->descriptor(), "", folder.get(), last.c_str(), AT_EMPTY_PATH) == 0 ? Error::kOk
                                                                                            : FromErrno(errno);
  }

  Error CreateDirectoryBelow(const std::string& root, const std::string& relative) override {
    std::string last;
    Error error = Error::kOk;
    const Descriptor folder(OpenParentBelow(root, relative, &last, &error));
    if (folder.get() < 0) return error;
    return ::mkdirat(folder.get(), last.c_str(), 0777) == 0 ? Error::kOk : FromErrno(errno);
  }

  std::unique_ptr<FolderMaker> FolderMakerBelow(const std::string& root) override { return HeldFolderMaker(root); }

  Error SetFolderAttributesBelow(const std::string& root, const std::string& relative, std::uint32_t permissions,
                                 std::int64_t seconds) override {
    std::string last;
    Error error = Error::kOk;
    const Descriptor parent(OpenParentBelow(root, relative, &last, &error));
    if (parent.get() < 0) return error;
    const Descriptor folder(::openat(parent.get(), last.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (folder.get() < 0) {
      const int failure = errno;
      return FailedAtLink(parent.get(), last, failure) ? Error::kLink : FromErrno(failure);
    }
    const timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    if (::futimens(folder.get(), times) != 0) return FromErrno(errno);
    return ::fchmod(folder.get(), static_cast<mode_t>(permissions)) == 0 ? Error::kOk : FromErrno(errno);
  }

  Error RenameBelow(const std::string& root, const std::string& from, const std::string& to) override {
    return RenameInFolders(root, from, to, [](int fromFolder, const std::string& a, int toFolder, const std::string& b) {
      return ::renameat(fromFolder, a.c_str(), toFolder, b.c_str()) == 0 ? Error::kOk : FromErrno(errno);
    });
  }

  Error RenameBelowNoReplace(const std::string& root, const std::string& from, const std::string& to) override {
    return RenameInFolders(root, from, to, RenameAtNoReplace);
  }

  Error RenameNoReplace(const std::string& from, const std::string& to) override {
    auto a = NarrowToSystem(from);
    auto b = NarrowToSystem(to);
    if (!a || !b) return Error::kBadName;
    return RenameAtNoReplace(AT_FDCWD, *a, AT_FDCWD, *b);
  }

  Error CheckReadable(const std::string& path) override {
    auto name = NarrowToSystem(path);
    if (!name) return Error::kBadName;
    return ::faccessat(AT_FDCWD, name->c_str(), R_OK, AT_EACCESS) == 0 ? Error::kOk : FromErrno(errno);
  }

  Error Remove(const std::string& path) override {
    auto name = NarrowToSystem(path);
    if (!name) return Error::kBadName;
    return ::unlink(name->c_str()) == 0 ? Error::kOk : FromErrno(errno);
  }

  Error Rename(const std::string& from, const std::string& to) override {
    auto a = NarrowToSystem(from);
    auto b = NarrowToSystem(to);
    if (!a || !b) return Error::kBadName;
    return ::rename(a->c_str(), b->c_str()) == 0 ? Error::kOk : FromErrno(errno);
  }

  Error CreateDirectory(const std::string& path) override {
    auto name = NarrowToSystem(path);
    if (!name) return Error::kBadName;
    return ::mkdir(name->c_str(), 0777) == 0 ? Error::kOk : FromErrno(errno);
  }

  std::optional<FileInfo> Stat(const std::string& path) override {
    auto name = NarrowToSystem(path);
    struct stat st;
    if (!name || ::stat(name->c_str(), &st) != 0) return std::nullopt;
    return InfoFrom(st);
  }

  std::optional<FileInfo> LinkStat(const std::string& path) override {
    auto name = NarrowToSystem(path);
    struct stat st;
    if (!name || ::lstat(name->c_str(), &st) != 0) return std::nullopt;
    return InfoFrom(st);
  }

  std::optional<std::vector<std::string>> ListFolder(const std::string& path, Error* error) override {
    auto name = NarrowToSystem(path);
    if (!name) {
      SetError(error, Error::kBadName);
      return std::nullopt;
    }
    DIR* folder = ::opendir(name->c_str());
    if (!folder) {
      SetError(error, FromErrno(errno));
      return std::nullopt;
    }
    std::vector<std::string> names;
    errno = 0;
    while (const dirent* entry = ::readdir(folder)) {
      const std::string found = entry->d_name;
      if (found == "." || found == "..") continue;
      // A name that is not valid in the system's character set keeps its bytes: the calls on it
      // then fail with kBadName.
      names.push_back(SystemToNarrow(found).value_or(found));
      errno = 0;  // a failed conversion sets it; only readdir's own failure counts
    }
    const int failure = errno;
    ::closedir(folder);
    return SortedListing(std::move(names), FromErrno(failure), error);
  }

  std::uint64_t FreeSpace(const std::string& path) override {
    const std::optional<std::string> folder = FreeSpaceFolder(*this, path);
    if (!folder) return kUnknownFreeSpace;
    auto name = NarrowToSystem(*folder);
    struct statvfs vfs;
    if (!name || ::statvfs(name->c_str(), &vfs) != 0) return kUnknownFreeSpace;
    return static_cast<std::uint64_t>(vfs.f_bavail) * static_cast<std::uint64_t>(vfs.f_frsize);
  }

  Error SetPermissions(const std::string& path, std::uint32_t permissions) override {
    auto name = NarrowToSystem(path);
    if (!name) return Error::kBadName;
    return ::chmod(name->c_str(), static_cast<mode_t>(permissions)) == 0 ? Error::kOk : FromErrno(errno);
  }

  Error SetTimes(const std::string& path, std::int64_t seconds) override {
    auto name = NarrowToSystem(path);
    if (!name) return Error::kBadName;
    const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
    return ::utimensat(AT_FDCWD, name->c_str(), times, 0) == 0 ? Error::kOk : FromErrno(errno);
  }

  Error SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) override {
    auto name = NarrowToSystem(path);
    if (!name) return Error::kBadName;
    return ::chown(name->c_str(), static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? Error::kOk
                                                                                                : FromErrno(errno);
  }

  std::unique_ptr<FileLock> LockExclusive(const std::string& path, Error* error) override {
    auto name = NarrowToSystem(path);
    if (!name) {
      SetError(error, Error::kBadName);
      return nullptr;
    }
    // Reading is all a lock needs; a FIFO at the path cannot stall it.
    const int fd = OpenWithoutWaiting(name->c_str(), O_RDONLY);
    if (fd < 0) {
      SetError(error, FromErrno(errno));
      return nullptr;
    }
    auto lock = std::make_unique<DescriptorLock>(fd);
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      SetError(error, errno == EWOULDBLOCK ? Error::kInUse : FromErrno(errno));
      return nullptr;
    }
    // A writer that held the lock until now may have renamed its new file over the path after
    // the open: this lock would then guard the replaced file, and the caller must not go on.
    struct stat held, named;
    if (::fstat(fd, &held) != 0 || ::stat(name->c_str(), &named) != 0 || held.st_dev != named.st_dev ||
        held.st_ino != named.st_ino) {
      SetError(error, Error::kInUse);
      return nullptr;
    }
    SetError(error, Error::kOk);
    return lock;
  }

  std::optional<std::string> ResolvedPath(const std::string& path, Error* error) override {
    auto name = NarrowToSystem(path);
    if (!name) {
      SetError(error, Error::kBadName);
      return std::nullopt;
    }
    struct stat st;
    if (::lstat(name->c_str(), &st) != 0) {
      SetError(error, FromErrno(errno));
      return std::nullopt;
    }
    SetError(error, Error::kOk);
    if (!S_ISLNK(st.st_mode)) return path;
    char resolved[PATH_MAX];
    if (!::realpath(name->c_str(), resolved)) {
      SetError(error, FromErrno(errno));
      return std::nullopt;
    }
    auto narrow = SystemToNarrow(resolved);
    if (!narrow) SetError(error, Error::kBadName);
    return narrow;
  }

  Error SyncDirectory(const std::string& folder) override { return SyncThrough(folder, ::fsync); }

  bool SyncsWholeFileSystem() override { return true; }
  // Each call works on its own descriptor and errno. ReadSmallFile uses plain descriptor calls,
  // no C stream: a stream's opening and closing take the C library's lock of all streams, which
  // threads reading many small files at once would queue on.
  bool LooksFromManyThreads() override { return true; }
  bool ReadSmallFile(const std::string& path, std::uint8_t* buffer, std::size_t capacity, FileInfo* info) override {
    auto name = NarrowToSystem(path);
    if (!name) return false;
    // Opened as OpenForRead opens it.
    Descriptor fd(OpenWithoutWaiting(name->c_str(), O_RDONLY));
    struct stat st;
    if (fd.get() < 0 || RegularFile(fd.get(), &st) != Error::kOk || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > capacity) {
      return false;
    }
    // The size found: a file that grows meanwhile adds nothing, as its packing promises.
    const auto size = static_cast<std::size_t>(st.st_size);
    if (ReadFully(fd.get(), buffer, size) != static_cast<std::int64_t>(size)) return false;
    *info = InfoFrom(st);
    return true;
  }

  // syncfs reports a failed write-back of any file since the folder was opened (Linux 5.8 on).
  Error SyncFileSystem(const std::string& folder) override { return SyncThrough(folder, ::syncfs); }

 private:
  // Opens `folder` ("" for the current one) and calls `sync` on it.
  static Error SyncThrough(const std::string& folder, int (*sync)(int)) {
    static const std::string kHere = ".";
    auto name = NarrowToSystem(folder.empty() ? kHere : folder);
    if (!name) return Error::kBadName;
    Descriptor folderFd(::open(name->c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folderFd.get() < 0) return FromErrno(errno);
    return sync(folderFd.get()) == 0 ? Error::kOk : FromErrno(errno);
  }
};

}  // namespace

std::uint32_t NewFilePermissions() {
  // umask can only be read by setting it; once, before any thread of ours creates files.
  static const std::uint32_t permissions = [] {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return static_cast<std::uint32_t>(0666 & ~mask);
  }();
  return permissions;
}

std::unique_ptr<File> AdoptDescriptor(int fd, const char* mode, Error* error, std::size_t buffer_size) {
  std::FILE* stream = fdopen(fd, mode);
  if (!stream) {
    SetError(error, FromErrno(errno));
    ::close(fd);
    return nullptr;
  }
  SetError(error, Error::kOk);
  return std::make_unique<DescriptorFile>(stream, mode, buffer_size);
}

bool SeekStream(std::FILE* stream, std::int64_t offset, int whence) {
  return fseeko(stream, static_cast<off_t>(offset), whence) == 0;
}

std::int64_t TellStream(std::FILE* stream) { return static_cast<std::int64_t>(ftello(stream)); }

Error SyncStream(std::FILE* stream) {
  if (::fsync(fileno(stream)) == 0) return Error::kOk;
  return errno != 0 ? FromErrno(errno) : Error::kIo;
}

Error TruncateStream(std::FILE* stream, std::int64_t size) {
  return ::ftruncate(fileno(stream), static_cast<off_t>(size)) == 0 ? Error::kOk : FromErrno(errno);
}

Error SetStreamPermissions(std::FILE* stream, std::uint32_t permissions) {
  return ::fchmod(fileno(stream), static_cast<mode_t>(permissions)) == 0 ? Error::kOk : FromErrno(errno);
}

Error SetStreamOwner(std::FILE* stream, std::uint32_t owner, std::uint32_t group) {
  return ::fchown(fileno(stream), static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0 ? Error::kOk
                                                                                              : FromErrno(errno);
}

Error SetStreamTimes(std::FILE* stream, std::int64_t seconds) {
  const struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {static_cast<time_t>(seconds), 0}};
  return ::futimens(fileno(stream), times) == 0 ? Error::kOk : FromErrno(errno);
}

FileSystem& RealFileSystem() {
  // Read the umask before any operation can run on another thread.
  static const std::uint32_t permissions [[maybe_unused]] = NewFilePermissions();
  static RealFs fs;
  return fs;
}

}  // namespace tvx::platform
