// A FileSystem for tests that passes every call to another one and makes a chosen call fail:
// the Nth operation of one kind, or the Nth operation of any kind. Counting lets a test first
// run an operation cleanly to learn how many calls it makes, then walk N over all of them.
// Its counting is thread-safe, so operations that work on several threads can be walked too;
// which call is the Nth may then differ between runs.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"

namespace tvx::testing {

using platform::Error;
using platform::File;
using platform::FileSystem;

enum class FileOp { kAny, kOpen, kRead, kWrite, kFlush, kClose, kRename, kRemove, kOther };

class FaultInjectingFileSystem final : public platform::FileSystemWrapper {
 public:
  explicit FaultInjectingFileSystem(FileSystem& base) : FileSystemWrapper(base) {}

  // Makes the `n`th (1-based) operation of `kind` fail with `reason`; 0 fails nothing. Resets the
  // counters.
  void FailNth(FileOp kind, std::int64_t n, Error reason = Error::kIo);
  // Operations seen since the last FailNth (or construction), of one kind or of all.
  std::int64_t Count(FileOp kind = FileOp::kAny) const;
  // True once the planned failure has happened.
  bool Fired() const { return fired_; }
  // The kind of the operation that was made to fail (kAny before it happened).
  FileOp FiredKind() const { return fired_kind_; }
  // The path of the file or call that was made to fail (empty before it happened).
  const std::string& FiredPath() const { return fired_path_; }
  // The reason failed calls report.
  Error reason() const { return reason_; }

  // Called by the files it hands out; true when this operation on `path` is the one to fail.
  bool ShouldFail(FileOp kind, const std::string& path);

  std::unique_ptr<File> OpenForRead(const std::string& path, Error* error, std::size_t buffer_size) override;
  std::unique_ptr<File> Create(const std::string& path, Error* error, std::size_t buffer_size) override;
  std::unique_ptr<File> CreateNew(const std::string& path, Error* error, std::size_t buffer_size) override;
  std::unique_ptr<File> OpenForUpdate(const std::string& path, Error* error, std::size_t buffer_size) override;
  Error Remove(const std::string& path) override;
  Error Rename(const std::string& from, const std::string& to) override;
  Error RenameNoReplace(const std::string& from, const std::string& to) override;
  std::unique_ptr<File> CreateUnnamedBelow(const std::string& root, const std::string& relative, Error* error,
                                           std::size_t buffer_size) override;
  Error LinkBelow(File& file, const std::string& root, const std::string& relative) override;
  Error CreateDirectory(const std::string& path) override;
  Error SyncDirectory(const std::string& folder) override;
  Error SyncFileSystem(const std::string& folder) override;
  // A lock opens the file: it counts as an open.
  std::unique_ptr<platform::FileLock> LockExclusive(const std::string& path, Error* error) override;
  std::optional<std::string> ResolvedPath(const std::string& path, Error* error) override;

 private:
  // Counts the open, lets it fail when planned, and wraps what `open` returns.
  std::unique_ptr<File> Open(const std::string& path, Error* error,
                             const std::function<std::unique_ptr<File>()>& open);

  mutable std::mutex mutex_;  // guards the counts and what fired
  Error reason_ = Error::kIo;
  FileOp fail_kind_ = FileOp::kAny;
  std::int64_t fail_at_ = 0;
  std::int64_t counts_[9] = {};
  bool fired_ = false;
  FileOp fired_kind_ = FileOp::kAny;
  std::string fired_path_;
};

}  // namespace tvx::testing
