/*
 * Wraps each file handed out by FaultInjectingFileSystem in a FaultyFile, so that calls on files
 * and calls on the file system both go through ShouldFail. ShouldFail counts every call under one
 * mutex, per kind and in total, and fires at most once for each FailNth. A failed call returns the
 * owner's reason without reaching the wrapped object, except for writes and closes, which still do
 * part or all of their work. A file that has had a failure injected keeps reporting that reason
 * from LastError.
 */
#include "support/fault_injection.h"

#include "platform/path.h"

namespace tvx::testing {
namespace {

class FaultyFile final : public platform::FileWrapper {
 public:
  FaultyFile(std::unique_ptr<File> base, FaultInjectingFileSystem& owner, std::string path)
      : FileWrapper(std::move(base)), owner_(owner), path_(std::move(path)) {}
  // Closing here means a file that is never closed explicitly still counts one kClose, so a
  // planned close failure can fire during destruction.
  ~FaultyFile() override { Close(); }

  std::int64_t Read(void* buffer, std::size_t size) override {
    return Fails(FileOp::kRead) ? -1 : target().Read(buffer, size);
  }
  bool Write(const void* buffer, std::size_t size) override {
    // A failed write may still have written part of the data, as a full disk does.
    if (Fails(FileOp::kWrite)) {
      // Half the data goes through, for example 2048 of 4096 bytes, so callers see a partly
      // written file; the inner result is ignored because the call fails either way.
      target().Write(buffer, size / 2);
      return false;
    }
    return target().Write(buffer, size);
  }
  bool Flush() override { return !Fails(FileOp::kFlush) && target().Flush(); }
  // Sync is counted as kFlush, so FailNth(kFlush, n) counts Flush and Sync calls together.
  bool Sync() override { return !Fails(FileOp::kFlush) && target().Sync(); }
  // Cutting a file changes it as a write does.
  bool Truncate(std::int64_t size) override { return !Fails(FileOp::kWrite) && target().Truncate(size); }
  // closed_ makes a second Close a no-op that succeeds, so the destructor's Close neither counts
  // again nor fails again after an explicit Close.
  bool Close() override {
    if (closed_) return true;
    closed_ = true;
    bool fail = Fails(FileOp::kClose);
    bool ok = target().Close();  // the descriptor is released even when the close is made to fail
    return ok && !fail;
  }
  // Once any call on this file has been made to fail, later real errors on it are also reported as
  // the injected reason.
  Error LastError() const override { return injected_ ? owner_.reason() : FileWrapper::LastError(); }
  Error SetPermissions(std::uint32_t permissions) override {
    return Fails(FileOp::kOther) ? owner_.reason() : target().SetPermissions(permissions);
  }
  Error SetOwner(std::uint32_t owner, std::uint32_t group) override {
    return Fails(FileOp::kOther) ? owner_.reason() : target().SetOwner(owner, group);
  }
  Error SetTimes(std::int64_t seconds) override {
    return Fails(FileOp::kOther) ? owner_.reason() : target().SetTimes(seconds);
  }

 private:
  bool Fails(FileOp kind) {
    const bool fail = owner_.ShouldFail(kind, path_);
    injected_ = injected_ || fail;
    return fail;
  }

  FaultInjectingFileSystem& owner_;
  std::string path_;
  bool closed_ = false;
  bool injected_ = false;
};

}  // namespace

// Counting starts again from zero, and fired_ is cleared so the new plan can fire even if the
// previous one already did.
void FaultInjectingFileSystem::FailNth(FileOp kind, std::int64_t n, Error reason) {
  std::lock_guard lock(mutex_);
  fail_kind_ = kind;
  fail_at_ = n;
  reason_ = reason;
  fired_ = false;
  fired_kind_ = FileOp::kAny;
  fired_path_.clear();
  for (auto& c : counts_) c = 0;
}

std::int64_t FaultInjectingFileSystem::Count(FileOp kind) const {
  std::lock_guard lock(mutex_);
  return counts_[static_cast<int>(kind)];
}

bool FaultInjectingFileSystem::ShouldFail(FileOp kind, const std::string& path) {
  std::lock_guard lock(mutex_);
  // Both counters grow even when nothing is planned or the failure has already fired, so Count
  // always reports every call. For example, with FailNth(kRead, 2) the first read makes own 1 and
  // does not fail, the second makes own 2 and fails, and later reads pass because fired_ is set.
  std::int64_t any = ++counts_[static_cast<int>(FileOp::kAny)];
  std::int64_t own = ++counts_[static_cast<int>(kind)];
  if (fail_at_ <= 0 || fired_) return false;
  bool hit = fail_kind_ == FileOp::kAny ? any == fail_at_ : (fail_kind_ == kind && own == fail_at_);
  if (hit) {
    fired_ = true;
    fired_kind_ = kind;
    fired_path_ = path;
  }
  return hit;
}

std::unique_ptr<File> FaultInjectingFileSystem::Open(const std::string& path, Error* error,
                                                     const std::function<std::unique_ptr<File>()>& open) {
  // The open is counted before the real open happens. A failed open never calls the wrapped system
  // and sets *error to the planned reason.
  if (ShouldFail(FileOp::kOpen, path)) {
    if (error) *error = reason_;
    return nullptr;
  }
  std::unique_ptr<File> file = open();
  // When the real open fails, whatever error it set in *error is passed on unchanged.
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), *this, path);
}

std::unique_ptr<File> FaultInjectingFileSystem::OpenForRead(const std::string& path, Error* error,
                                                            std::size_t buffer_size) {
  return Open(path, error, [&] { return target().OpenForRead(path, error, buffer_size); });
}

std::unique_ptr<File> FaultInjectingFileSystem::Create(const std::string& path, Error* error,
                                                       std::size_t buffer_size) {
  return Open(path, error, [&] { return target().Create(path, error, buffer_size); });
}

std::unique_ptr<File> FaultInjectingFileSystem::OpenForUpdate(const std::string& path, Error* error,
                                                              std::size_t buffer_size) {
  return Open(path, error, [&] { return target().OpenForUpdate(path, error, buffer_size); });
}

std::unique_ptr<File> FaultInjectingFileSystem::CreateNew(const std::string& path, Error* error,
                                                          std::size_t buffer_size) {
  return Open(path, error, [&] { return target().CreateNew(path, error, buffer_size); });
}


Error FaultInjectingFileSystem::Remove(const std::string& path) {
  return ShouldFail(FileOp::kRemove, path) ? reason_ : target().Remove(path);
}

Error FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  // Renames are counted and recorded under the destination path, so FiredPath shows where the file
  // was going.
  return ShouldFail(FileOp::kRename, to) ? reason_ : target().Rename(from, to);
}

Error FaultInjectingFileSystem::RenameNoReplace(const std::string& from, const std::string& to) {
  return ShouldFail(FileOp::kRename, to) ? reason_ : target().RenameNoReplace(from, to);
}

std::unique_ptr<File> FaultInjectingFileSystem::CreateUnnamedBelow(const std::string& root, const std::string& relative,
                                                                   Error* error, std::size_t buffer_size) {
  // The joined path is used only for counting, for FiredPath and as the path of the wrapped file.
  const std::string path = platform::JoinPath(root, relative);
  return Open(path, error, [&] { return target().CreateUnnamedBelow(root, relative, error, buffer_size); });
}

// Naming a whole file is the step that publishes it, as a rename is elsewhere.
Error FaultInjectingFileSystem::LinkBelow(File& file, const std::string& root, const std::string& relative) {
  if (ShouldFail(FileOp::kRename, platform::JoinPath(root, relative))) return reason_;
  return FileSystemWrapper::LinkBelow(file, root, relative);
}

Error FaultInjectingFileSystem::CreateDirectory(const std::string& path) {
  return ShouldFail(FileOp::kOther, path) ? reason_ : target().CreateDirectory(path);
}

std::unique_ptr<platform::FileLock> FaultInjectingFileSystem::LockExclusive(const std::string& path, Error* error) {
  if (ShouldFail(FileOp::kOpen, path)) {
    if (error) *error = reason_;
    return nullptr;
  }
  return target().LockExclusive(path, error);
}

std::optional<std::string> FaultInjectingFileSystem::ResolvedPath(const std::string& path, Error* error) {
  if (ShouldFail(FileOp::kOther, path)) {
    if (error) *error = reason_;
    return std::nullopt;
  }
  return target().ResolvedPath(path, error);
}

Error FaultInjectingFileSystem::SyncFileSystem(const std::string& folder) {
  // File system and directory syncs are counted as kFlush and keyed by the folder.
  return ShouldFail(FileOp::kFlush, folder) ? reason_ : target().SyncFileSystem(folder);
}

Error FaultInjectingFileSystem::SyncDirectory(const std::string& folder) {
  return ShouldFail(FileOp::kFlush, folder) ? reason_ : target().SyncDirectory(folder);
}

}  // namespace tvx::testing
