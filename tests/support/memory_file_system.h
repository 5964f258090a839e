// A FileSystem held in memory, for fuzzing and tests: fast, leaves nothing on disk, and can say
// exactly which files an operation created. Paths are taken literally (no "." or ".."
// resolution, "/" separates folders). Symbolic links, hard links and FIFOs can be planted and
// behave as the real file system's do: links are followed in folder parts and, except where the
// real calls do not (LinkStat, Create, CreateNew, Remove, Rename), at the end. A lock belongs to
// the file, not its name, as the real one's does, and must not outlive the file system.
// Thread-safe; a File is used by one thread at a time.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "platform/file_system.h"

namespace tvx::testing {

class MemoryFileSystem final : public platform::FileSystem {
 public:
  MemoryFileSystem();

  // Test set-up and inspection.
  void SetFile(const std::string& path, std::string contents);
  // The contents of a file, or nullopt when there is none.
  std::optional<std::string> GetFile(const std::string& path) const;
  std::vector<std::string> FilePaths() const;
  // A symbolic link at `path` to `target` (absolute, or relative to the link's folder).
  void SetLink(const std::string& path, const std::string& target);
  // A second name for the existing file `existing`.
  void SetHardLink(const std::string& path, const std::string& existing);
  // A FIFO: it holds no data, and nothing regular is read from or written to it.
  void SetFifo(const std::string& path);
  // The target of the symbolic link at `path`, or nullopt when there is none.
  std::optional<std::string> LinkTarget(const std::string& path) const;
  std::vector<std::string> DirectoryPaths() const;

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error, std::size_t buffer_size) override;
  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error, std::size_t buffer_size) override;
  std::unique_ptr<platform::File> OpenForUpdate(const std::string& path, platform::Error* error,
                                                std::size_t buffer_size) override;
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error, std::size_t buffer_size) override;
  platform::Error Remove(const std::string& path) override;
  platform::Error Rename(const std::string& from, const std::string& to) override;
  platform::Error RenameNoReplace(const std::string& from, const std::string& to) override;
  platform::Error CreateDirectory(const std::string& path) override;
  std::optional<platform::FileInfo> Stat(const std::string& path) override;
  std::optional<platform::FileInfo> LinkStat(const std::string& path) override;
  std::optional<std::vector<std::string>> ListFolder(const std::string& path, platform::Error* error) override;
  std::uint64_t FreeSpace(const std::string& path) override;
  platform::Error SyncDirectory(const std::string& folder) override;
  platform::Error SetPermissions(const std::string& path, std::uint32_t permissions) override;
  platform::Error SetTimes(const std::string& path, std::int64_t seconds) override;
  platform::Error SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) override;
  std::unique_ptr<platform::FileLock> LockExclusive(const std::string& path, platform::Error* error) override;
  std::optional<std::string> ResolvedPath(const std::string& path, platform::Error* error) override;

  struct Node {
    std::string data;
    std::uint64_t inode;
  };

 private:
  class Lock;

  std::unique_ptr<platform::File> OpenNode(const std::string& path, bool create, bool truncate, bool exclusive,
                                 bool writable, platform::Error* error);
  bool ParentExists(const std::string& path) const;  // caller holds mutex_
  // Rename and RenameNoReplace (`replace` false); caller holds mutex_.
  platform::Error RenameHeld(const std::string& from, const std::string& to, bool replace);
  // `path` with the links in its folder part, and at its end when `followLast`, followed; caller
  // holds mutex_.
  std::string Resolve(const std::string& path, bool followLast) const;
  bool Taken(const std::string& path) const;  // anything has the name; caller holds mutex_
  // What has the name `path`, already resolved, with its number of names when `countNames`;
  // caller holds mutex_.
  std::optional<platform::FileInfo> InfoAt(const std::string& path, bool countNames) const;

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::map<std::string, std::string> links_;
  std::set<std::string> fifos_;
  std::set<std::uint64_t> locked_inodes_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace tvx::testing
