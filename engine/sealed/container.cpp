/*
 * Wraps a file that begins with the sealed marker as a Container handle. AttachSealedContainer
 * hands the file to the SealedReader and keeps how attaching went; Unlock returns that result
 * before it tries the password. Every other operation needs a successful Unlock. The directory is
 * read lazily through ReadDirectory, which caches its result and entries; a successful Add clears
 * that cache. Delete and Add also need the file lock taken at attach.
 */
#include "engine/sealed/container.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

#include "engine/sealed/add.h"
#include "engine/sealed/entry_reader.h"
#include "engine/sealed/format.h"
#include "engine/sealed/operations.h"
#include "engine/sealed/reader.h"

namespace tvx {
namespace {

class SealedContainer final : public Container {
 public:
  SealedContainer(const OperationContext& context, std::string path, std::unique_ptr<platform::FileLock> lock)
      : context_(context), path_(std::move(path)), lock_(std::move(lock)) {}

  SealedReader& reader() { return reader_; }
  void SetAttached(Result attached) { attached_ = std::move(attached); }

  const ContainerTraits& traits() const override { return traits_; }
  const std::string& path() const override { return path_; }

  Result Unlock(const Password& password) override {
    // A prelude that could not be read fails here, before the password is tried; unlocked_ then
    // stays false, so every later operation reports Locked.
    if (!attached_.ok()) return attached_;
    const Result unlocked = reader_.Unlock(password);
    unlocked_ = unlocked.ok();
    return unlocked;
  }

  Result List(std::vector<ListedEntry>* entries) override {
    // A directory failure does not stop the listing: the entries read before it are still named,
    // and the read's result is returned only after them, so a naming failure takes precedence.
    const Result read = ReadDirectory();
    for (const SealedEntry& entry : directory_) {
      if (Result named = ListSealedEntry(entry, path_, &entries->emplace_back()); !named.ok()) return named;
    }
    return read;
  }

  Result PlanOutputs(const Selection& selection, const std::string& folder, OutputPlan* plan) override {
    if (Result read = ReadDirectory(); !read.ok()) return read;
    return PlanSealedOutputs(directory_, selection, path_, folder, plan);
  }

  Result Decrypt(const DecryptTarget& target, DecryptReport* report) override {
    if (Result read = ReadDirectory(); !read.ok()) return read;
    return DecryptSealed(context_, reader_, directory_, target.folder, target.selection, report);
  }

  Result StreamEntry(std::int32_t index, const StreamTarget& target, StreamedEntry* entry) override {
    if (!unlocked_) return Locked();
    // A negative offset starts at 0 and a negative length means up to the end; offset -5 with
    // length -1 streams the whole entry.
    const auto offset = static_cast<std::uint64_t>(std::max<std::int64_t>(target.offset, 0));
    const std::uint64_t length =
        target.length < 0 ? SealedReader::kToTheEnd : static_cast<std::uint64_t>(target.length);
    // A pipe is walked once while the entry goes out; a file's structure is checked first.
    if (!reader_.seekable()) {
      return StreamSealedEntry(context_, reader_, nullptr, index, offset, length, target.sink, target.sinkName, entry);
    }
    if (Result read = ReadDirectory(); !read.ok()) return read;
    return StreamSealedEntry(context_, reader_, &directory_, index, offset, length, target.sink, target.sinkName,
                             entry);
  }

  Result OpenEntry(std::int32_t index, std::unique_ptr<EntryReader>* reader) override {
    if (!unlocked_) return Locked();
    if (!reader_.seekable()) return Result::Failure(ResultKind::kUnsupported, path_);
    if (Result read = ReadDirectory(); !read.ok()) return read;
    // With three entries, indexes 0 to 2 are valid and index 3 fails with kNoSuchEntry.
    if (index < 0 || static_cast<std::size_t>(index) >= directory_.size()) {
      return Result::Failure(ResultKind::kNoSuchEntry, path_);
    }
    *reader = MakeSealedEntryReader(reader_, directory_[static_cast<std::size_t>(index)]);
    return Result::Ok();
  }
  Result Test(const Selection& selection, TestReport* report) override {
    *report = TestReport{};
    report->sealed = true;
    if (Result read = ReadDirectory(); !read.ok()) return read;
    return TestSealed(context_, reader_, directory_, selection, report);
  }

  Result Delete(const Selection& removed, DeletedCounts* counts) override {
    if (!unlocked_) return Locked();
    // Without a lock taken at attach, the file is not changed and the call reports it in use.
    if (!lock_) return Result::Failure(ResultKind::kInUse, path_);
    if (Result read = ReadDirectory(); !read.ok()) return read;
    return DeleteSealed(context_, reader_, directory_, path_, removed, counts);
  }

  Result Add(const std::vector<EncryptSource>& sources, CompressionMode compression, AddedCounts* counts) override {
    if (!unlocked_) return Locked();
    if (!lock_) return Result::Failure(ResultKind::kInUse, path_);
    if (!reader_.seekable()) return Result::Failure(ResultKind::kUnsupported, path_);
    if (Result read = ReadDirectory(); !read.ok()) return read;
    const Result added =
        AddSealed(context_, reader_, directory_, path_, sources, compression == CompressionMode::kZip, counts);
    if (added.ok()) {
      // The reader reads the grown container now: its directory is read again when next asked for.
      directoryRead_.reset();
      directory_.clear();
    }
    return added;
  }

 private:
  // A container that is not unlocked reports a wrong password, whichever operation was asked for.
  Result Locked() const { return Result::Failure(ResultKind::kWrongPassword, path_); }

  // Reads every record once, checking the structure; later calls reuse what it read.
  Result ReadDirectory() {
    if (!unlocked_) return Locked();
    // A failed read is cached too, so a damaged directory keeps failing without being read again.
    if (!directoryRead_) {
      directoryRead_ = reader_.ReadDirectory(&directory_);
    }
    return *directoryRead_;
  }

  OperationContext context_;
  std::string path_;
  std::unique_ptr<platform::FileLock> lock_;
  SealedReader reader_;
  Result attached_;
  ContainerTraits traits_{true, kMaxSealedPasswordCharacters, true};
  bool unlocked_ = false;
  // Empty until the first read, then holds that read's result, whether it succeeded or not.
  std::optional<Result> directoryRead_;
  std::vector<SealedEntry> directory_;
};

}  // namespace

std::unique_ptr<Container> AttachSealedContainer(const OperationContext& context, std::unique_ptr<platform::File>& file,
                                                 std::int64_t size, const std::uint8_t* head, std::size_t headCount,
                                                 std::string path, std::unique_ptr<platform::FileLock>& lock,
                                                 Result* attached) {
  // Returning before anything is moved leaves the file and the lock with the caller, for another
  // format to try.
  if (!IsSealedMarker(head, headCount)) return nullptr;
  auto container = std::make_unique<SealedContainer>(context, path, std::move(lock));
  *attached = container->reader().Attach(std::move(file), path, size, head, headCount);
  // The handle is returned even when attaching failed; Unlock then reports that failure.
  container->SetAttached(*attached);
  return container;
}

}  // namespace tvx
