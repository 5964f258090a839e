// A FileSystem for tests that passes every call to another one (files without a name included)
// and keeps a model of what a power cut would leave on the disk: a file's data is there only once
// the file is synced (File::Sync, or SyncFileSystem) after its last write; a change of names
// (a file created under a name, linked, renamed or removed) only once its folder is synced
// (SyncDirectory, or SyncFileSystem), and of the changes still waiting any first part may be
// there, as a journal keeps them in order. Before every call that changes something, and when
// asked, it checks the watched paths under every such cut: a path that held a file at the start
// must hold that file or a new one whose data is all on the disk, never a file that would come
// back empty or cut short, and never nothing; a path that held none may hold nothing or a new
// file. Thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"

namespace tvx::testing {

class PowerCutModel final : public platform::FileSystemWrapper {
 public:
  // `wholeFileSystemSync` false: behaves as a file system without SyncFileSystem (Windows); true
  // takes the base's.
  PowerCutModel(platform::FileSystem& base, bool wholeFileSystemSync);

  // Checks `path` from now on; what it holds now is its old state.
  void Watch(const std::string& path);
  // Checks the watched paths now, as at the moment of a call.
  void CheckNow();
  // What the checks found, one line each ("before call N (what), ...: PATH ..."), and whether
  // every watched path that held a file at the start names on the disk what it names now (the
  // run's result survives a power cut).
  const std::vector<std::string>& violations() const { return violations_; }
  bool ReplacedNamesOnDisk();

  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error,
                                         std::size_t buffer_size) override;
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer_size) override;
  std::unique_ptr<platform::File> CreateUnnamedBelow(const std::string& root, const std::string& relative,
                                                     platform::Error* error, std::size_t buffer_size) override;
  platform::Error LinkBelow(platform::File& file, const std::string& root, const std::string& relative) override;
  platform::Error Rename(const std::string& from, const std::string& to) override;
  platform::Error Remove(const std::string& path) override;
  platform::Error SyncDirectory(const std::string& folder) override;
  bool SyncsWholeFileSystem() override { return wholeFileSystemSync_ && target().SyncsWholeFileSystem(); }
  platform::Error SyncFileSystem(const std::string& folder) override;

  // Called by the files it hands out.
  void Wrote(std::uint64_t id);
  void Synced(std::uint64_t id);

 private:
  class ModelFile;
  // A change of names not yet on the disk: `path` comes to name `id` (0: nothing).
  struct NameChange {
    std::string folder;
    std::string path;
    std::uint64_t id;
  };
  static constexpr std::uint64_t kOld = 1;  // the file a watched path held at the start

  // Caller holds mutex_: a new file of the model, and one made under `path` (`truncated`: an
  // existing file of that name emptied, or a new one).
  std::unique_ptr<platform::File> Track(std::unique_ptr<platform::File> file, std::uint64_t* id);
  std::unique_ptr<platform::File> TrackNamed(std::unique_ptr<platform::File> file, const std::string& path,
                                             bool truncated);
  std::uint64_t Named(const std::string& path) const;  // in the current state; caller holds mutex_
  void Change(const std::string& path, std::uint64_t id);  // caller holds mutex_
  void CheckHeld(const char* what);  // caller holds mutex_

  bool wholeFileSystemSync_;
  std::mutex mutex_;
  std::map<std::string, std::uint64_t> onDisk_;  // names as the disk has them
  std::map<std::string, std::uint64_t> now_;     // names as the system shows them
  std::vector<NameChange> waiting_;
  std::map<std::uint64_t, bool> dirty_;  // by file: written since its data was last on the disk
  std::map<std::string, bool> watched_;  // path, and whether it held a file at the start
  std::uint64_t nextId_ = kOld + 1;
  std::int64_t calls_ = 0;
  std::vector<std::string> violations_;
};

}  // namespace tvx::testing
