// The real file system on Windows: the wide Win32 file API on "\\?\" paths (wide_path.h), files
// as C streams with large buffers over the handles it opens. Every handle shares reading,
// writing and deleting, as files on Linux do, so that a container can be read, locked and
// replaced at the same time.
#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <string>
#include <mutex>
#include <vector>

#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/stdio_file.h"
#include "wide_path.h"
#include "windows_api.h"

#ifndef ERROR_DISK_QUOTA_EXCEEDED
#define ERROR_DISK_QUOTA_EXCEEDED 1295L
#endif

namespace tvx::platform {
namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

Error FromWin32(DWORD e) {
  switch (e) {
    case ERROR_SUCCESS: return Error::kOk;
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_DRIVE:
    case ERROR_BAD_NETPATH:
    case ERROR_BAD_NET_NAME:
    case ERROR_DIRECTORY: return Error::kNotFound;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return Error::kPermission;
    case ERROR_WRITE_PROTECT: return Error::kReadOnly;
    case ERROR_FILENAME_EXCED_RANGE: return Error::kNameTooLong;
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME: return Error::kBadName;
    case ERROR_FILE_EXISTS:
    case ERROR_ALREADY_EXISTS: return Error::kExists;
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
    case ERROR_DISK_QUOTA_EXCEEDED: return Error::kNoSpace;
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION: return Error::kInUse;
    case ERROR_CANT_ACCESS_FILE:
    case ERROR_CANT_RESOLVE_FILENAME: return Error::kLink;
    default: return Error::kIo;
  }
}

void SetError(Error* out, Error value) {
  if (out) *out = value;
}

// A handle, closed with the object.
class Handle {
 public:
  explicit Handle(HANDLE h = INVALID_HANDLE_VALUE) : h_(h) {}
  ~Handle() {
    if (valid()) CloseHandle(h_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE && h_ != nullptr; }
  HANDLE get() const { return h_; }
  HANDLE release() {
    HANDLE h = h_;
    h_ = INVALID_HANDLE_VALUE;
    return h;
  }

 private:
  HANDLE h_;
};

std::int64_t UnixSeconds(const FILETIME& t) {
  const std::int64_t ticks = static_cast<std::int64_t>(static_cast<std::uint64_t>(t.dwHighDateTime) << 32 | t.dwLowDateTime);
  constexpr std::int64_t kTicksTo1970 = 116444736000000000LL;  // 100 ns ticks from 1601 to 1970
  return (ticks - kTicksTo1970) / 10000000;
}

FILETIME FileTime(std::int64_t seconds) {
  const std::uint64_t ticks = static_cast<std::uint64_t>(seconds * 10000000 + 116444736000000000LL);
  FILETIME t;
  t.dwLowDateTime = static_cast<DWORD>(ticks);
  t.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
  return t;
}

// The open handle as a buffered File; the handle is taken over (closed also on failure).
std::unique_ptr<File> FileOverHandle(Handle& handle, bool readOnly, Error* error, std::size_t buffer_size) {
  const int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle.get()), _O_BINARY | (readOnly ? _O_RDONLY : 0));
  if (fd < 0) {
    SetError(error, Error::kIo);
    return nullptr;
  }
  handle.release();
  return AdoptDescriptor(fd, readOnly ? "rb" : "w+b", error, buffer_size);
}

bool ByHandleInfo(HANDLE h, BY_HANDLE_FILE_INFORMATION* info) { return GetFileInformationByHandle(h, info) != 0; }

FileInfo InfoFrom(const BY_HANDLE_FILE_INFORMATION& st, DWORD type) {
  FileInfo info;
  info.size = static_cast<std::int64_t>(static_cast<std::uint64_t>(st.nFileSizeHigh) << 32 | st.nFileSizeLow);
  info.access_time = UnixSeconds(st.ftLastAccessTime);
  info.modification_time = UnixSeconds(st.ftLastWriteTime);
  info.is_directory = (st.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
  info.is_regular = !info.is_directory && type == FILE_TYPE_DISK;
  info.is_link = (st.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
  info.links = st.nNumberOfLinks;
  info.device = st.dwVolumeSerialNumber;
  info.inode = static_cast<std::uint64_t>(st.nFileIndexHigh) << 32 | st.nFileIndexLow;
  // The read-only attribute is all there is of permission bits.
  info.permissions = info.is_directory ? 0777 : (st.dwFileAttributes & FILE_ATTRIBUTE_READONLY) ? 0444 : 0666;
  return info;
}

// Why a file could not be opened; a folder at the path is kIsDirectory, not a refused access.
Error OpenFailure(const std::wstring& path) {
  const DWORD e = GetLastError();
  if (e == ERROR_ACCESS_DENIED) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return Error::kIsDirectory;
  }
  return FromWin32(e);
}

// Opens an existing file or folder for its information only. `follow`: a link at the path
// leads to its target.
Handle OpenForInformation(const std::wstring& path, bool follow) {
  return Handle(CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_BACKUP_SEMANTICS | (follow ? 0 : FILE_FLAG_OPEN_REPARSE_POINT), nullptr));
}

// Opens a regular file for the engine: anything else is refused, as on Linux.
std::unique_ptr<File> OpenFile(const std::string& narrow, DWORD access, DWORD disposition, DWORD flags, bool truncate,
                               Error* error, std::size_t buffer_size) {
  Error why = Error::kOk;
  const std::optional<std::wstring> path = WidePath(narrow, &why);
  if (!path) {
    SetError(error, why);
    return nullptr;
  }
  Handle handle(CreateFileW(path->c_str(), access, kShareAll, nullptr, disposition, FILE_ATTRIBUTE_NORMAL | flags, nullptr));
  if (!handle.valid()) {
    SetError(error, OpenFailure(*path));
    return nullptr;
  }
  // A device (NUL, CON, a pipe) has no file information to ask for.
  const DWORD type = GetFileType(handle.get());
  if (type != FILE_TYPE_DISK) {
    SetError(error, Error::kNotRegular);
    return nullptr;
  }
  BY_HANDLE_FILE_INFORMATION st;
  if (!ByHandleInfo(handle.get(), &st)) {
    SetError(error, FromWin32(GetLastError()));
    return nullptr;
  }
  const FileInfo info = InfoFrom(st, type);
  if (info.is_link) {
    SetError(error, Error::kLink);
    return nullptr;
  }
  if (!info.is_regular) {
    SetError(error, info.is_directory ? Error::kIsDirectory : Error::kNotRegular);
    return nullptr;
  }
  if (truncate && !SetEndOfFile(handle.get())) {
    SetError(error, FromWin32(GetLastError()));
    return nullptr;
  }
  const bool readOnly = (access & GENERIC_WRITE) == 0;
  // A file read from start to end never needs a buffer larger than itself.
  if (readOnly) buffer_size = std::min(buffer_size, FittingBuffer(static_cast<std::uint64_t>(info.size)));
  return FileOverHandle(handle, readOnly, error, buffer_size);
}

std::optional<FileInfo> StatPath(const std::string& narrow, bool follow) {
  const std::optional<std::wstring> path = WidePath(narrow);
  if (!path) return std::nullopt;
  Handle handle = OpenForInformation(*path, follow);
  BY_HANDLE_FILE_INFORMATION st;
  if (!handle.valid() || !ByHandleInfo(handle.get(), &st)) return std::nullopt;
  return InfoFrom(st, GetFileType(handle.get()));
}

// The lock is a byte range far past the end of any container: LockFileEx's locks are mandatory,
// and one over the data would keep this very process from reading the file it guards.
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;

// The locks of this process, so that a rename can replace the file one of them guards: Windows
// replaces no file that is open (the lock's handle is), and a writer replaces its own container
// under its own lock.
class HandleLock;
std::mutex g_locksMutex;
std::vector<HandleLock*> g_locks;

class HandleLock final : public FileLock {
 public:
  HandleLock(HANDLE h, std::uint64_t volume, std::uint64_t index) : handle_(h), volume_(volume), index_(index) {
    std::lock_guard<std::mutex> hold(g_locksMutex);
    g_locks.push_back(this);
  }
  ~HandleLock() override {
    std::lock_guard<std::mutex> hold(g_locksMutex);
    std::erase(g_locks, this);
    Release();
  }

  // Closes the handle, which ends the lock, when it guards that file. g_locksMutex held.
  bool ReleaseIfOn(std::uint64_t volume, std::uint64_t index) {
    if (handle_ == INVALID_HANDLE_VALUE || volume != volume_ || index != index_) return false;
    Release();
    return true;
  }

 private:
  void Release() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    handle_ = INVALID_HANDLE_VALUE;
  }

  HANDLE handle_;
  std::uint64_t volume_, index_;
};

// Ends this process's locks on the file `info` names; true when there was one.
bool ReleaseOwnLocks(const FileInfo& info) {
  std::lock_guard<std::mutex> hold(g_locksMutex);
  bool released = false;
  for (HandleLock* lock : g_locks) released = lock->ReleaseIfOn(info.device, info.inode) || released;
  return released;
}

#ifndef FILE_RENAME_FLAG_REPLACE_IF_EXISTS
#define FILE_RENAME_FLAG_REPLACE_IF_EXISTS 0x1
#define FILE_RENAME_FLAG_POSIX_SEMANTICS 0x2
#endif
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

// A rename that replaces a file others hold open (with FILE_SHARE_DELETE, as this process opens
// everything), as Windows 10 can; false where the system cannot.
bool RenameOverOpenFile(const std::wstring& from, const std::wstring& to) {
  Handle source(CreateFileW(from.c_str(), DELETE | SYNCHRONIZE, kShareAll, nullptr, OPEN_EXISTING,
                            FILE_FLAG_OPEN_REPARSE_POINT | FILE_FLAG_WRITE_THROUGH, nullptr));
  if (!source.valid()) return false;
  // The system wants the kernel's name of the target: \??\ where the long form has \\?\.
  std::wstring target = to;
  if (target.starts_with(L"\\\\?\\")) target[1] = L'?';
  std::vector<unsigned char> buffer(sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t));
  auto* info = reinterpret_cast<FILE_RENAME_INFO*>(buffer.data());
  info->Flags = FILE_RENAME_FLAG_REPLACE_IF_EXISTS | FILE_RENAME_FLAG_POSIX_SEMANTICS;
  info->RootDirectory = nullptr;
  info->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), info->FileName);
  return SetFileInformationByHandle(source.get(), kFileRenameInfoEx, info, static_cast<DWORD>(buffer.size())) != 0;
}

// Replaces `to` (open, but shared for deleting) by `from`: `to` is renamed to a name of its own in
// its folder, `from` takes its name, and the old file is deleted, which the system carries out
// when its last handle closes. A read-only old file loses the attribute first, as it could not be
// deleted with it. Between the two renames the name is free for a moment; should a later step
// fail, every step is undone, so that no moved-aside copy is left.
bool ReplaceByMovingAside(const std::wstring& from, const std::wstring& to) {
  std::wstring aside;
  for (int attempt = 0;; ++attempt) {
    if (attempt == 100) return false;
    aside = to + L".tvx-old" + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(attempt);
    if (GetFileAttributesW(aside.c_str()) == INVALID_FILE_ATTRIBUTES) break;
  }
  const DWORD attributes = GetFileAttributesW(to.c_str());
  if (attributes == INVALID_FILE_ATTRIBUTES) return false;
  if (!MoveFileExW(to.c_str(), aside.c_str(), MOVEFILE_WRITE_THROUGH)) return false;
  if (!MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH)) {
    MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
    return false;
  }
  const bool readOnly = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
  if ((!readOnly || SetFileAttributesW(aside.c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) &&
      DeleteFileW(aside.c_str())) {
    return true;
  }
  const DWORD e = GetLastError();
  if (readOnly) SetFileAttributesW(aside.c_str(), attributes);
  MoveFileExW(to.c_str(), from.c_str(), MOVEFILE_WRITE_THROUGH);
  MoveFileExW(aside.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH);
  SetLastError(e);
  return false;
}

class RealFs final : public FileSystem {
 public:
  std::unique_ptr<File> OpenForRead(const std::string& path, Error* error, std::size_t buffer_size) override {
    return OpenFile(path, GENERIC_READ, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, false, error, buffer_size);
  }
  std::unique_ptr<File> Create(const std::string& path, Error* error, std::size_t buffer_size) override {
    // Opened as it is and emptied afterwards: a link at the name is refused, not followed.
    return OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_ALWAYS, FILE_FLAG_OPEN_REPARSE_POINT, true, error,
                    buffer_size);
  }
  std::unique_ptr<File> CreateNew(const std::string& path, Error* error, std::size_t buffer_size) override {
    return OpenFile(path, GENERIC_READ | GENERIC_WRITE, CREATE_NEW, FILE_FLAG_OPEN_REPARSE_POINT, false, error,
                    buffer_size);
  }
  std::unique_ptr<File> OpenForUpdate(const std::string& path, Error* error, std::size_t buffer_size) override {
    return OpenFile(path, GENERIC_READ | GENERIC_WRITE, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, false, error,
                    buffer_size);
  }

  Error Remove(const std::string& path) override {
    Error why = Error::kOk;
    const auto wide = WidePath(path, &why);
    if (!wide) return why;
    if (DeleteFileW(wide->c_str())) return Error::kOk;
    const DWORD e = GetLastError();
    // As on POSIX, a file's own permissions do not keep its name from being removed.
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SetFileAttributesW(wide->c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      if (DeleteFileW(wide->c_str())) return Error::kOk;
      SetFileAttributesW(wide->c_str(), attributes);
    }
    if (e == ERROR_ACCESS_DENIED && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
      return Error::kIsDirectory;
    }
    return FromWin32(e);
  }

  Error Rename(const std::string& from, const std::string& to) override {
    Error why = Error::kOk;
    const auto a = WidePath(from, &why);
    const auto b = a ? WidePath(to, &why) : std::nullopt;
    if (!a || !b) return why;
    constexpr DWORD kReplace = MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH;
    if (MoveFileExW(a->c_str(), b->c_str(), kReplace)) return Error::kOk;
    const DWORD e = GetLastError();
    if (e != ERROR_ACCESS_DENIED && e != ERROR_SHARING_VIOLATION) return FromWin32(e);
    // The target is open: by another program (which a rename over an open file leaves its old
    // file), or by this writer's own lock, which the rename ends anyway.
    if (RenameOverOpenFile(*a, *b)) return Error::kOk;
    // As on POSIX, the permissions of the file replaced do not keep it from being replaced.
    const DWORD attributes = GetFileAttributesW(b->c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY) &&
        !(attributes & FILE_ATTRIBUTE_DIRECTORY) &&
        SetFileAttributesW(b->c_str(), attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY))) {
      if (MoveFileExW(a->c_str(), b->c_str(), kReplace)) return Error::kOk;
      SetFileAttributesW(b->c_str(), attributes);
    }
    // This writer's own lock on the target ends with the rename anyway.
    const std::optional<FileInfo> target = Stat(to);
    if (target && ReleaseOwnLocks(*target) && MoveFileExW(a->c_str(), b->c_str(), kReplace)) return Error::kOk;
    // Still open (this operation is reading the file it replaces): the system's own replacement,
    // else the old file moved aside first and deleted once its readers are done.
    if (ReplaceFileW(b->c_str(), a->c_str(), nullptr, REPLACEFILE_WRITE_THROUGH, nullptr, nullptr)) return Error::kOk;
    return ReplaceByMovingAside(*a, *b) ? Error::kOk : FromWin32(e);
  }

  Error RenameNoReplace(const std::string& from, const std::string& to) override {
    Error why = Error::kOk;
    const auto a = WidePath(from, &why);
    const auto b = a ? WidePath(to, &why) : std::nullopt;
    if (!a || !b) return why;
    // Without MOVEFILE_REPLACE_EXISTING the system refuses a name that is taken, in the one call.
    if (MoveFileExW(a->c_str(), b->c_str(), MOVEFILE_WRITE_THROUGH)) return Error::kOk;
    const DWORD e = GetLastError();
    return e == ERROR_ALREADY_EXISTS || e == ERROR_FILE_EXISTS ? Error::kExists : FromWin32(e);
  }

  Error CreateDirectory(const std::string& path) override {
    Error why = Error::kOk;
    const auto wide = WidePath(path, &why);
    if (!wide) return why;
    return CreateDirectoryW(wide->c_str(), nullptr) ? Error::kOk : FromWin32(GetLastError());
  }

  std::optional<FileInfo> Stat(const std::string& path) override { return StatPath(path, true); }
  std::optional<FileInfo> LinkStat(const std::string& path) override { return StatPath(path, false); }

  std::optional<std::vector<std::string>> ListFolder(const std::string& path, Error* error) override {
    Error why = Error::kOk;
    const auto wide = WidePath(path, &why);
    if (!wide) {
      SetError(error, why);
      return std::nullopt;
    }
    std::wstring pattern = *wide;
    if (!pattern.ends_with(L'\\')) pattern += L'\\';
    pattern += L'*';
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr, 0);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD e = GetLastError();
      // Nothing matched in a folder that is there: it is empty.
      const DWORD attributes = GetFileAttributesW(wide->c_str());
      if (e == ERROR_FILE_NOT_FOUND && attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        SetError(error, Error::kOk);
        return std::vector<std::string>{};
      }
      SetError(error, FromWin32(e));
      return std::nullopt;
    }
    std::vector<std::string> names;
    do {
      const std::wstring name = found.cFileName;
      if (name == L"." || name == L"..") continue;
      const std::u16string utf16(name.begin(), name.end());
      if (auto narrow = Utf16ToNarrow(utf16)) names.push_back(std::move(*narrow));
    } while (FindNextFileW(search, &found));
    const DWORD e = GetLastError();
    FindClose(search);
    return SortedListing(std::move(names), e == ERROR_NO_MORE_FILES ? Error::kOk : FromWin32(e), error);
  }

  std::uint64_t FreeSpace(const std::string& path) override {
    const std::optional<std::string> folder = FreeSpaceFolder(*this, path);
    if (!folder) return kUnknownFreeSpace;
    const auto wide = WidePath(*folder);
    if (!wide) return kUnknownFreeSpace;
    std::wstring directory = *wide;
    if (!directory.ends_with(L'\\')) directory += L'\\';
    ULARGE_INTEGER available;
    if (!GetDiskFreeSpaceExW(directory.c_str(), &available, nullptr, nullptr)) return kUnknownFreeSpace;
    return available.QuadPart;
  }

  Error SetPermissions(const std::string& path, std::uint32_t permissions) override {
    Error why = Error::kOk;
    const auto wide = WidePath(path, &why);
    if (!wide) return why;
    const DWORD attributes = GetFileAttributesW(wide->c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return FromWin32(GetLastError());
    // Only the owner's write bit has a Windows form: the read-only attribute.
    DWORD wanted = (permissions & 0200) ? attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)
                                        : attributes | FILE_ATTRIBUTE_READONLY;
    wanted &= ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY);
    if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
    if ((attributes & FILE_ATTRIBUTE_DIRECTORY) || wanted == attributes) return Error::kOk;
    return SetFileAttributesW(wide->c_str(), wanted) ? Error::kOk : FromWin32(GetLastError());
  }

  Error SetTimes(const std::string& path, std::int64_t seconds) override {
    Error why = Error::kOk;
    const auto wide = WidePath(path, &why);
    if (!wide) return why;
    Handle handle(CreateFileW(wide->c_str(), FILE_WRITE_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle.valid()) return FromWin32(GetLastError());
    const FILETIME t = FileTime(seconds);
    return SetFileTime(handle.get(), nullptr, &t, &t) ? Error::kOk : FromWin32(GetLastError());
  }

  Error SetOwner(const std::string&, std::uint32_t, std::uint32_t) override {
    // Owners here are security identifiers, not the numbers Stat reports (0): a new file keeps
    // the owner that made it, as any copy does.
    return Error::kOk;
  }

  std::unique_ptr<FileLock> LockExclusive(const std::string& path, Error* error) override {
    Error why = Error::kOk;
    const auto wide = WidePath(path, &why);
    if (!wide) {
      SetError(error, why);
      return nullptr;
    }
    Handle handle(CreateFileW(wide->c_str(), GENERIC_READ, kShareAll, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr));
    if (!handle.valid()) {
      SetError(error, OpenFailure(*wide));
      return nullptr;
    }
    if (GetFileType(handle.get()) != FILE_TYPE_DISK) {
      SetError(error, Error::kNotRegular);
      return nullptr;
    }
    OVERLAPPED at{};
    at.Offset = kLockOffsetLow;
    at.OffsetHigh = kLockOffsetHigh;
    if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &at)) {
      const DWORD e = GetLastError();
      SetError(error, e == ERROR_LOCK_VIOLATION || e == ERROR_IO_PENDING ? Error::kInUse : FromWin32(e));
      return nullptr;
    }
    // A writer that held the lock until now may have renamed its new file over the path after
    // the open: this lock would then guard the replaced file, and the caller must not go on.
    BY_HANDLE_FILE_INFORMATION held;
    const std::optional<FileInfo> named = Stat(path);
    if (!ByHandleInfo(handle.get(), &held) || !named || named->device != held.dwVolumeSerialNumber ||
        named->inode != (static_cast<std::uint64_t>(held.nFileIndexHigh) << 32 | held.nFileIndexLow)) {
      SetError(error, Error::kInUse);
      return nullptr;
    }
    SetError(error, Error::kOk);
    return std::make_unique<HandleLock>(handle.release(), held.dwVolumeSerialNumber,
                                        static_cast<std::uint64_t>(held.nFileIndexHigh) << 32 | held.nFileIndexLow);
  }

  std::optional<std::string> ResolvedPath(const std::string& path, Error* error) override {
    Error why = Error::kOk;
    const auto wide = WidePath(path, &why);
    if (!wide) {
      SetError(error, why);
      return std::nullopt;
    }
    const std::optional<FileInfo> own = LinkStat(path);
    if (!own) {
      SetError(error, OpenFailure(*wide));
      return std::nullopt;
    }
    SetError(error, Error::kOk);
    if (!own->is_link) return path;
    Handle target = OpenForInformation(*wide, true);
    if (!target.valid()) {
      SetError(error, FromWin32(GetLastError()));
      return std::nullopt;
    }
    std::vector<wchar_t> final(MAX_PATH);
    for (;;) {
      const DWORD n = GetFinalPathNameByHandleW(target.get(), final.data(), static_cast<DWORD>(final.size()),
                                                FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
      if (n == 0) {
        SetError(error, FromWin32(GetLastError()));
        return std::nullopt;
      }
      if (n < final.size()) {
        final.resize(n);
        break;
      }
      final.resize(n + 1);
    }
    auto narrow = NarrowPath(std::wstring_view(final.data(), final.size()));
    if (!narrow) SetError(error, Error::kBadName);
    return narrow;
  }

  Error SyncDirectory(const std::string&) override {
    // Renames are written through (MOVEFILE_WRITE_THROUGH): a folder has nothing left to flush.
    return Error::kOk;
  }
};

}  // namespace

std::uint32_t NewFilePermissions() {
  // No umask here: new files are readable and writable, as the system makes them.
  return 0666;
}

std::unique_ptr<File> AdoptDescriptor(int fd, const char* mode, Error* error, std::size_t buffer_size) {
  // Bytes, never text: no line ends are translated.
  _setmode(fd, _O_BINARY);
  std::FILE* stream = _fdopen(fd, mode);
  if (!stream) {
    SetError(error, FromErrno(errno));
    _close(fd);
    return nullptr;
  }
  SetError(error, Error::kOk);
  return std::make_unique<StdioFile>(stream, mode, buffer_size);
}

bool SeekStream(std::FILE* stream, std::int64_t offset, int whence) { return _fseeki64(stream, offset, whence) == 0; }

std::int64_t TellStream(std::FILE* stream) { return static_cast<std::int64_t>(_ftelli64(stream)); }

Error SyncStream(std::FILE* stream) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  return FlushFileBuffers(handle) ? Error::kOk : FromWin32(GetLastError());
}

Error TruncateStream(std::FILE* stream, std::int64_t size) {
  const errno_t failure = _chsize_s(_fileno(stream), size);
  return failure == 0 ? Error::kOk : FromErrno(failure);
}

Error SetStreamPermissions(std::FILE* stream, std::uint32_t permissions) {
  // Only the owner's write bit has a Windows form: the read-only attribute, set on the handle.
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  FILE_BASIC_INFO info;
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return FromWin32(GetLastError());
  DWORD wanted = (permissions & 0200) ? info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY)
                                      : info.FileAttributes | FILE_ATTRIBUTE_READONLY;
  if (wanted == 0) wanted = FILE_ATTRIBUTE_NORMAL;
  if (wanted == info.FileAttributes) return Error::kOk;
  info.FileAttributes = wanted;
  // Zero times leave the times as they are.
  info.CreationTime.QuadPart = info.LastAccessTime.QuadPart = info.LastWriteTime.QuadPart = info.ChangeTime.QuadPart = 0;
  return SetFileInformationByHandle(handle, FileBasicInfo, &info, sizeof info) ? Error::kOk : FromWin32(GetLastError());
}

Error SetStreamOwner(std::FILE*, std::uint32_t, std::uint32_t) {
  // As SetOwner: a new file keeps the owner that made it.
  return Error::kOk;
}

Error SetStreamTimes(std::FILE* stream, std::int64_t seconds) {
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(stream)));
  const FILETIME t = FileTime(seconds);
  return SetFileTime(handle, nullptr, &t, &t) ? Error::kOk : FromWin32(GetLastError());
}

FileSystem& RealFileSystem() {
  static RealFs fs;
  return fs;
}

}  // namespace tvx::platform
