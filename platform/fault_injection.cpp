/*
 * Wraps another file system so that exactly one chosen operation fails: either the nth of one kind
 * or the nth of all kinds. Every file it opens is wrapped the same way, so its reads, writes,
 * flushes and closes are counted as well. ShouldFail counts each call under its own kind and under
 * kAny. Once FailNth has armed it, the matching call gets true. Nothing else fails until FailNth
 * is called again. Seek, Tell and Size are never counted.
 */
#include "platform/fault_injection.h"

namespace tvx::platform {
namespace {

// owner_ is a reference, so the file system must outlive every file it opened.
class FaultyFile final : public File {
 public:
  FaultyFile(std::unique_ptr<File> base, FaultInjectingFileSystem& owner)
      : base_(std::move(base)), owner_(owner) {}
  // A file dropped without Close still counts one close, which may be the one made to fail; that
  // result is lost.
  ~FaultyFile() override { Close(); }

  std::int64_t Read(void* buffer, std::size_t size) override {
    return owner_.ShouldFail(FileOp::kRead) ? -1 : base_->Read(buffer, size);
  }
  bool Write(const void* buffer, std::size_t size) override {
    // A failed write may still have written part of the data, as a full disk does.
    if (owner_.ShouldFail(FileOp::kWrite)) {
      // Half of the data is written before the failure: a 10-byte write puts 5 bytes in the file
      // and then returns false.
      base_->Write(buffer, size / 2);
      return false;
    }
    return base_->Write(buffer, size);
  }
  bool Seek(std::int64_t offset, SeekFrom from) override { return base_->Seek(offset, from); }
  std::int64_t Tell() override { return base_->Tell(); }
  std::int64_t Size() override { return base_->Size(); }
  // Flush and Sync both count as kFlush. When the fault fires, the base call is skipped.
  bool Flush() override { return !owner_.ShouldFail(FileOp::kFlush) && base_->Flush(); }
  bool Sync() override { return !owner_.ShouldFail(FileOp::kFlush) && base_->Sync(); }
  bool Close() override {
    if (closed_) return true;
    // Set before anything else, so a second Close (the destructor's) neither counts nor closes the
    // base again.
    closed_ = true;
    bool fail = owner_.ShouldFail(FileOp::kClose);
    bool ok = base_->Close();  // the descriptor is released even when the close is made to fail
    return ok && !fail;
  }

 private:
  std::unique_ptr<File> base_;
  FaultInjectingFileSystem& owner_;
  bool closed_ = false;
};

}  // namespace

// An n of 0 or less disarms. All counters restart, so FailNth(kWrite, 3) fails the third write
// after this call.
void FaultInjectingFileSystem::FailNth(FileOp kind, std::int64_t n) {
  fail_kind_ = kind;
  fail_at_ = n;
  fired_ = false;
  fired_kind_ = FileOp::kAny;
  for (auto& c : counts_) c = 0;
}

std::int64_t FaultInjectingFileSystem::Count(FileOp kind) const { return counts_[static_cast<int>(kind)]; }

bool FaultInjectingFileSystem::ShouldFail(FileOp kind) {
  // Both counters advance even when disarmed or already fired, so Count reports every operation.
  std::int64_t any = ++counts_[static_cast<int>(FileOp::kAny)];
  std::int64_t own = ++counts_[static_cast<int>(kind)];
  if (fail_at_ <= 0 || fired_) return false;
  // With FailNth(kAny, 2), an open followed by a read fails the read, because any reaches 2 there.
  bool hit = fail_kind_ == FileOp::kAny ? any == fail_at_ : (fail_kind_ == kind && own == fail_at_);
  if (hit) {
    fired_ = true;
    fired_kind_ = kind;
  }
  return hit;
}

std::unique_ptr<File> FaultInjectingFileSystem::Open(Error* error,
                                                     const std::function<std::unique_ptr<File>()>& open) {
  // An injected failure never calls the real open, so no file is created or truncated.
  if (ShouldFail(FileOp::kOpen)) {
    if (error) *error = Error::kIo;
    return nullptr;
  }
  std::unique_ptr<File> file = open();
  // A real failure is passed on unwrapped; the lambda has already set *error.
  if (!file) return nullptr;
  return std::make_unique<FaultyFile>(std::move(file), *this);
}

std::unique_ptr<File> FaultInjectingFileSystem::OpenForRead(const std::string& path, Error* error,
                                                            std::size_t buffer_size) {
  return Open(error, [&] { return base_.OpenForRead(path, error, buffer_size); });
}

std::unique_ptr<File> FaultInjectingFileSystem::Create(const std::string& path, Error* error,
                                                       std::size_t buffer_size) {
  return Open(error, [&] { return base_.Create(path, error, buffer_size); });
}

std::unique_ptr<File> FaultInjectingFileSystem::CreateNew(const std::string& path, Error* error,
                                                          std::size_t buffer_size) {
  return Open(error, [&] { return base_.CreateNew(path, error, buffer_size); });
}

Error FaultInjectingFileSystem::Remove(const std::string& path) {
  return ShouldFail(FileOp::kRemove) ? Error::kIo : base_.Remove(path);
}

Error FaultInjectingFileSystem::Rename(const std::string& from, const std::string& to) {
  return ShouldFail(FileOp::kRename) ? Error::kIo : base_.Rename(from, to);
}

Error FaultInjectingFileSystem::CreateDirectory(const std::string& path) {
  // Folder creation counts as kOther.
  return ShouldFail(FileOp::kOther) ? Error::kIo : base_.CreateDirectory(path);
}

Error FaultInjectingFileSystem::SyncDirectory(const std::string& folder) {
  // Counts under kFlush, the same counter that file flushes and syncs use.
  return ShouldFail(FileOp::kFlush) ? Error::kIo : base_.SyncDirectory(folder);
}

}  // namespace tvx::platform
