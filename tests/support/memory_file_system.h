// A FileSystem held in memory, for fuzzing and tests: fast, leaves nothing on disk, and can say
// exactly which files an operation created. Paths are taken literally (no "." or ".."
// resolution, "/" separates folders; there are no links). A lock belongs to the file, not its
// name, as the real one's does, and must not outlive the file system. Thread-safe; a File is used
// by one thread at a time.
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
  std::vector<std::string> DirectoryPaths() const;

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error, std::size_t buffer_size) override;
  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error, std::size_t buffer_size) override;
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error, std::size_t buffer_size) override;
  platform::Error Remove(const std::string& path) override;
  platform::Error Rename(const std::string& from, const std::string& to) override;
  platform::Error CreateDirectory(const std::string& path) override;
  std::optional<platform::FileInfo> Stat(const std::string& path) override;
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

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<Node>> files_;
  std::set<std::string> directories_;
  std::set<std::uint64_t> locked_inodes_;
  std::uint64_t next_inode_ = 1;
};

}  // namespace tvx::testing
