// The seam between the engine and the operating system: buffered files and file-system calls on
// narrow (GB18030) paths. Every operation is handed the FileSystem it works on, so tests can pass a
// fault-injecting or recording one instead of the real one. A File is used by one thread at a
// time; the real FileSystem is thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace tvx::platform {

class FolderMaker;

enum class Error {
  kOk = 0,
  kNotFound,
  kPermission,
  kExists,
  kNoSpace,
  kIsDirectory,
  kBadName,  // the narrow path is not valid GB18030
  kNameTooLong,
  kReadOnly,  // a read-only file system
  kInUse,     // another writer holds the file's lock
  kLink,      // a symbolic link, or a file with other names, where only a file of our own may be
  kNotRegular,  // a FIFO, device or socket where a regular file is needed
  kDeviceName,  // on Windows, a name the system keeps for a device (CON, NUL, ...)
  kUnsupported,  // the file system cannot do this (a file without a name, on FAT or Windows)
  kIo,
};

// A short English description of an error, for messages on the command line.
const char* ErrorText(Error error);

struct FileInfo {
  std::int64_t size = 0;
  std::int64_t access_time = 0;        // seconds since 1970-01-01 00:00 UTC
  std::int64_t modification_time = 0;  // seconds since 1970-01-01 00:00 UTC
  bool is_directory = false;
  bool is_regular = false;
  bool is_link = false;  // only from LinkStat: the name is a symbolic link
  std::uint64_t links = 1;  // the number of names the file has
  std::uint64_t device = 0;  // device and inode together identify a file
  std::uint64_t inode = 0;
  std::uint32_t permissions = 0;  // the permission bits (0777 and the set-id and sticky bits)
  std::uint32_t owner = 0;        // user and group ids
  std::uint32_t group = 0;
};

enum class SeekFrom { kBegin, kCurrent, kEnd };

inline constexpr std::size_t kDefaultFileBuffer = 256 * 1024;

// ReadAt's answer where the file has no positions to read at.
inline constexpr std::int64_t kCannotReadAt = -2;

// An open, buffered file. Closing happens at the latest in the destructor; call Close() to
// learn whether buffered data reached the operating system.
class File {
 public:
  virtual ~File() = default;

  // Reads up to `size` bytes. Returns the number read (less than `size` only at the end of the
  // file), or -1 on an I/O error.
  virtual std::int64_t Read(void* buffer, std::size_t size) = 0;
  // Writes all `size` bytes; false when any of them could not be written.
  virtual bool Write(const void* buffer, std::size_t size) = 0;
  // Read and Write for large blocks in a buffer of the caller's: a file that buffers gives up
  // what it holds (handing it to the operating system, or giving back what it read ahead) and
  // moves the block itself straight between the operating system and the caller's buffer, so
  // the block is not copied on the way. The defaults are Read and Write.
  virtual std::int64_t ReadBlock(void* buffer, std::size_t size) { return Read(buffer, size); }
  virtual bool WriteBlock(const void* buffer, std::size_t size) { return Write(buffer, size); }
  // 64-bit seek; seeking past the end is allowed, as with the C streams.
  virtual bool Seek(std::int64_t offset, SeekFrom from) = 0;
  // The current position, or -1 on failure.
  virtual std::int64_t Tell() = 0;
  // The size in bytes, measured by seeking to the end and back; -1 on failure.
  virtual std::int64_t Size() = 0;
  // What the open file itself says of its size, times and identity, never asked by name. A file
  // of the real file systems opened for reading answers with what was found when it was opened
  // (the call that made sure it is a regular file), so that measuring a source costs no further
  // call. This default knows only the size (Size); nullopt on failure.
  virtual std::optional<FileInfo> Info() {
    const std::int64_t size = Size();
    if (size < 0) return std::nullopt;
    FileInfo info;
    info.size = size;
    info.is_regular = true;
    return info;
  }
  // Hands buffered data to the operating system.
  virtual bool Flush() = 0;
  // Flushes and asks the operating system to put the data on the disk.
  virtual bool Sync() = 0;
  // Flushes and cuts the file (or extends it with zeros) to `size` bytes; the position is kept.
  // False where the file cannot (this default: files that are no files of a file system).
  virtual bool Truncate(std::int64_t size) {
    (void)size;
    return false;
  }
  // Flushes and closes; false when buffered data was lost. Later calls return true.
  virtual bool Close() = 0;
  // Why the last call that failed did so (kIo when the operating system gave no reason).
  virtual Error LastError() const { return Error::kIo; }

  // The file's permission bits, owner and group, and modification and access times, set through
  // the open file, never by name: what the name means meanwhile does not matter. The defaults
  // (files that are no files of a file system) cannot.
  virtual Error SetPermissions(std::uint32_t permissions) {
    (void)permissions;
    return Error::kUnsupported;
  }
  virtual Error SetOwner(std::uint32_t owner, std::uint32_t group) {
    (void)owner;
    (void)group;
    return Error::kUnsupported;
  }
  virtual Error SetTimes(std::int64_t seconds) {
    (void)seconds;
    return Error::kUnsupported;
  }

  // Copies up to `size` bytes from `source`'s position to this file's position and advances
  // both. Returns the number of bytes copied (fewer than `size` only when the source ends), or -1
  // on an error (some bytes may have been written). This default reads and writes in blocks;
  // the real file system lets the kernel copy between two of its files, so the bytes never pass
  // through this process.
  virtual std::int64_t CopyFrom(File& source, std::int64_t size);

  // Reads up to `size` bytes at `offset`, leaving the position as it is; several threads may call
  // it at once (and nothing else meanwhile). Returns the number read (short only at the end), -1
  // on an error (its reason in *error), or kCannotReadAt where the file has no positions (a pipe;
  // this default). Data still in a buffer for writing are not seen.
  virtual std::int64_t ReadAt(void* buffer, std::size_t size, std::int64_t offset, Error* error) {
    (void)buffer;
    (void)size;
    (void)offset;
    (void)error;
    return kCannotReadAt;
  }
  // Writes all `size` bytes at `offset`, leaving the position as it is; several threads may call
  // it at once, each for bytes of its own (and nothing else meanwhile). Data still in a buffer for
  // writing must have been handed over first. kOk, the reason it failed, or kUnsupported where
  // the file has no positions (a pipe; this default).
  virtual Error WriteAt(const void* buffer, std::size_t size, std::int64_t offset) {
    (void)buffer;
    (void)size;
    (void)offset;
    return Error::kUnsupported;
  }
  // Makes an empty file `size` bytes long, with the disk's room for all of them taken now: a file
  // then written at positions fills faster, and a full disk is found before any of it is written.
  // False where the file system cannot (this default); the file may then have any size.
  virtual bool Allocate(std::int64_t size) {
    (void)size;
    return false;
  }
};

// Reads exactly `size` bytes; false on an error or when the file ends first.
inline bool ReadExactly(File& file, void* buffer, std::size_t size) {
  return file.Read(buffer, size) == static_cast<std::int64_t>(size);
}


// An exclusive lock on a file, held until the object is destroyed. Locks of the real file system
// are the operating system's (flock), so they exclude other processes as well as other locks of
// this one.
class FileLock {
 public:
  virtual ~FileLock() = default;
};

// Permissions for files that hold plaintext while they are incomplete: the owner's only.
inline constexpr std::uint32_t kPrivatePermissions = 0600;

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  // Each Open/Create returns the open file, or nullptr with *error set (when error is non-null).
  // Only regular files are opened: anything else gives kNotRegular (kIsDirectory for a folder)
  // without waiting, so a FIFO in the way cannot stall the caller.
  virtual std::unique_ptr<File> OpenForRead(const std::string& path, Error* error = nullptr,
                                            std::size_t buffer_size = kDefaultFileBuffer) = 0;
  // Creates the file, or truncates an existing one. A symbolic link at the path is not followed
  // (kLink).
  virtual std::unique_ptr<File> Create(const std::string& path, Error* error = nullptr,
                                       std::size_t buffer_size = kDefaultFileBuffer) = 0;
  // Creates the file only if nothing of that name exists, not even a dangling symbolic link
  // (kExists otherwise). It is made readable and writable by its owner only, by the call that
  // makes it; the caller gives it other permissions through the File when it is whole.
  virtual std::unique_ptr<File> CreateNew(const std::string& path, Error* error = nullptr,
                                          std::size_t buffer_size = kDefaultFileBuffer) = 0;
  // Opens an existing regular file for reading and writing in place, at its start, without
  // creating or truncating it; a symbolic link at the path is not followed (kLink).
  virtual std::unique_ptr<File> OpenForUpdate(const std::string& path, Error* error = nullptr,
                                              std::size_t buffer_size = kDefaultFileBuffer) = 0;

  // Whether this process may open the regular file at `path` for reading: kOk, or why not, as
  // OpenForRead would say. The POSIX file system asks without opening it (faccessat, by the
  // effective ids); this default opens and closes it.
  virtual Error CheckReadable(const std::string& path);

  virtual Error Remove(const std::string& path) = 0;
  // Renames, replacing an existing target in one atomic step.
  virtual Error Rename(const std::string& from, const std::string& to) = 0;
  // Renames only where nothing has the name `to` (kExists otherwise, and `from` keeps its name).
  // The real file systems decide in the one call (renameat2 with RENAME_NOREPLACE, MoveFileExW
  // without MOVEFILE_REPLACE_EXISTING); this default looks first and then renames.
  virtual Error RenameNoReplace(const std::string& from, const std::string& to);
  virtual Error CreateDirectory(const std::string& path) = 0;
  // Information about the file itself (symbolic links are followed); nullopt if it does not exist
  // or cannot be examined.
  virtual std::optional<FileInfo> Stat(const std::string& path) = 0;
  // Information about the name itself: a symbolic link at the path is not followed (is_link).
  virtual std::optional<FileInfo> LinkStat(const std::string& path) = 0;
  // The names in the folder (without "." and ".."), sorted; nullopt with *error set when it
  // cannot be read. File systems without folders to walk have none.
  virtual std::optional<std::vector<std::string>> ListFolder(const std::string& path, Error* error = nullptr) {
    (void)path;
    if (error) *error = Error::kNotFound;
    return std::nullopt;
  }
  // Bytes free for unprivileged users in the folder holding `path`; all bits set for a path
  // shorter than three characters or when the space cannot be found out.
  virtual std::uint64_t FreeSpace(const std::string& path) = 0;
  // Makes a completed rename in `folder` durable.
  virtual Error SyncDirectory(const std::string& folder) = 0;
  // Puts every file's data and every name of the file system that holds `folder` on the disk, in
  // one pass (Linux's syncfs), so that many files written one after the other cost one wait
  // instead of one each. Where SyncsWholeFileSystem is false (this default, Windows) there is no
  // such call (kUnsupported): each file is then synced by itself (File::Sync).
  virtual bool SyncsWholeFileSystem() { return false; }
  virtual Error SyncFileSystem(const std::string& folder) {
    (void)folder;
    return Error::kUnsupported;
  }
  // True where Stat, CheckReadable and ReadSmallFile may be called from several threads at once,
  // as a command looking at many files, or reading many small ones ahead of their packing, does.
  // False by default, and for a wrapper, which counts or fails operations one after the other.
  virtual bool LooksFromManyThreads() { return false; }
  // Reads a whole small file in one go: true when `path` opened as OpenForRead opens it (only a
  // regular file), its size was at most `capacity` and that many bytes were read into `buffer`;
  // *info is then from the open file. False for anything else (an error, a larger file, one that
  // shrank meanwhile): the caller then opens it itself, and learns why there. The default reads
  // nothing and says false.
  virtual bool ReadSmallFile(const std::string& path, std::uint8_t* buffer, std::size_t capacity, FileInfo* info) {
    (void)path;
    (void)buffer;
    (void)capacity;
    (void)info;
    return false;
  }
  // Sets the permission bits of the file (symbolic links are followed).
  virtual Error SetPermissions(const std::string& path, std::uint32_t permissions) = 0;
  // Sets the file's modification and access times (seconds since 1970-01-01 00:00 UTC).
  virtual Error SetTimes(const std::string& path, std::int64_t seconds) = 0;
  // Sets the file's owner and group (symbolic links are followed); kPermission where this process
  // may not give the file away.
  virtual Error SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) = 0;
  // Locks the existing file at `path` for this caller alone, without waiting. Returns the lock, or
  // nullptr with *error set: kInUse when another lock holds the file (or the file at `path` was
  // replaced while the lock was taken, so that the lock would guard a file no longer there), else
  // why the file cannot be opened.
  virtual std::unique_ptr<FileLock> LockExclusive(const std::string& path, Error* error = nullptr) = 0;
  // The file a rename must replace to change what `path` names: `path` itself unless it is a
  // symbolic link, else the absolute path of the link's final target. nullopt with *error set
  // when the path or a link's target does not exist or cannot be examined.
  virtual std::optional<std::string> ResolvedPath(const std::string& path, Error* error = nullptr) = 0;

  // For names that come from a container, below a folder the user chose: `relative` (parts
  // separated by kSeparator, none of them empty, "." or "..") is walked from `root` without
  // following a link anywhere in it, and a link on the way fails with kLink; `root` itself is the
  // user's and may be reached through links. The real file system holds each folder open while
  // it walks down (openat with O_DIRECTORY | O_NOFOLLOW), so a link put in place meanwhile cannot
  // redirect the call; these defaults check each folder with LinkStat and then use the path.
  // CreateNewBelow is CreateNew; RenameBelow renames `from` to `to`, both below `root`;
  // RenameBelowNoReplace the same with RenameNoReplace.
  virtual std::unique_ptr<File> CreateNewBelow(const std::string& root, const std::string& relative, Error* error,
                                               std::size_t buffer_size = kDefaultFileBuffer);
  virtual Error CreateDirectoryBelow(const std::string& root, const std::string& relative);
  virtual Error RenameBelow(const std::string& root, const std::string& from, const std::string& to);
  virtual Error RenameBelowNoReplace(const std::string& root, const std::string& from, const std::string& to);
  // Gives the folder `relative` below `root` (walked as above) its modification and access times
  // and then its permissions. The real file system opens the folder itself without following a
  // link and sets both through it, so a link swapped in meanwhile is never followed; this default
  // checks the folders on the way with LinkStat and then sets them by path.
  virtual Error SetFolderAttributesBelow(const std::string& root, const std::string& relative,
                                         std::uint32_t permissions, std::int64_t seconds);

  // A file without a name in the folder that is to hold `relative` below `root` (walked as
  // above), open for reading and writing, readable by its owner only: the system frees it when it
  // is closed or the process ends however it ends, so nothing of it is left behind. LinkBelow
  // gives such a file (one of this file system's) the name `relative` once it is whole, never
  // replacing anything of that name (kExists). Both fail with kUnsupported where the file system
  // has no such files (Linux's O_TMPFILE): the defaults, and FAT or Windows.
  virtual std::unique_ptr<File> CreateUnnamedBelow(const std::string& root, const std::string& relative, Error* error,
                                                   std::size_t buffer_size = kDefaultFileBuffer) {
    (void)root;
    (void)relative;
    (void)buffer_size;
    if (error) *error = Error::kUnsupported;
    return nullptr;
  }
  virtual Error LinkBelow(File& file, const std::string& root, const std::string& relative) {
    (void)file;
    (void)root;
    (void)relative;
    return Error::kUnsupported;
  }

  // Makes the folders of container paths below `root`, path after path (platform/folder_maker.h).
  // This default walks again from the root for every path (WalkingFolderMaker).
  virtual std::unique_ptr<FolderMaker> FolderMakerBelow(const std::string& root);
};

// The permission bits a file newly created by this process gets: 0666 less the process's umask.
std::uint32_t NewFilePermissions();

// The real file system of this machine.
FileSystem& RealFileSystem();

// An open descriptor (standard input or output, an unnamed file) as a buffered File of the real
// file system; the File owns the descriptor and closes it. `mode` is fdopen's. nullptr with
// *error set on failure, the descriptor then closed.
std::unique_ptr<File> AdoptDescriptor(int fd, const char* mode, Error* error = nullptr,
                                      std::size_t buffer_size = kDefaultFileBuffer);

// True when both paths name the same existing file (same device and inode).
bool IsSameFile(FileSystem& fs, const std::string& a, const std::string& b);
bool Exists(FileSystem& fs, const std::string& path);
bool IsDirectory(FileSystem& fs, const std::string& path);

// For the FreeSpace of a file system: the folder to measure for `path` (the path itself when it
// is a folder, else the folder holding it, "." for the current one), or nullopt for a path shorter
// than three characters, whose free space is kUnknownFreeSpace.
inline constexpr std::uint64_t kUnknownFreeSpace = ~std::uint64_t{0};
std::optional<std::string> FreeSpaceFolder(FileSystem& fs, const std::string& path);
// For the ListFolder of a file system: the names read, sorted, when the reading ended without a
// failure (`failure` kOk); else nullopt with *error (when non-null) set to `failure`.
std::optional<std::vector<std::string>> SortedListing(std::vector<std::string> names, Error failure, Error* error);

// Whether a file this program makes may take the name `path`: kOk when nothing has the name or a
// regular file has it (a rename over one name of a hard-linked file leaves the other names as
// they were); kLink for a symbolic link, dangling or not; kNotRegular or kIsDirectory for anything
// else. Such a thing is reported, never replaced.
Error CheckOwnOutputName(FileSystem& fs, const std::string& path);
// The same for what LinkStat found at the name (nullopt: nothing has it).
Error CheckOwnOutputName(const std::optional<FileInfo>& info);
// Whether every folder of `relative` (separated by kSeparator) below `folder` is a real folder,
// not a symbolic link, and its final name may be taken (CheckOwnOutputName). `folder` itself is
// the user's choice and may be reached through links. A folder missing on the way is kOk: the
// file cannot be created there anyway.
Error CheckPathBelow(FileSystem& fs, const std::string& folder, const std::string& relative);

}  // namespace tvx::platform
