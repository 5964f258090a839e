#include "engine/sealed/container.h"

#include <optional>
#include <utility>
#include <vector>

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
    if (!attached_.ok()) return attached_;
    const Result unlocked = reader_.Unlock(password);
    unlocked_ = unlocked.ok();
    return unlocked;
  }

  Result List(std::vector<ListedEntry>* entries) override {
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
    return StreamSealedEntry(context_, reader_, index, target.sink, target.sinkName, entry);
  }

  Result OpenEntry(std::int32_t, std::unique_ptr<EntryReader>*) override {
    if (!unlocked_) return Locked();
    return Result::Failure(ResultKind::kUnsupported, path_);
  }
  Result Test(const Selection& selection, TestReport* report) override {
    *report = TestReport{};
    report->sealed = true;
    if (Result read = ReadDirectory(); !read.ok()) return read;
    return TestSealed(context_, reader_, directory_, selection, report);
  }

  Result Delete(const Selection& removed, DeletedCounts* counts) override {
    if (!unlocked_) return Locked();
    if (!lock_) return Result::Failure(ResultKind::kInUse, path_);
    if (Result read = ReadDirectory(); !read.ok()) return read;
    return DeleteSealed(context_, reader_, directory_, path_, removed, counts);
  }

  // This layout closes each entry's chain and the container's directory where they lie: there
  // is no end to append to.
  Result Add(const std::vector<EncryptSource>&, CompressionMode, AddedCounts*) override {
    if (!unlocked_) return Locked();
    return Result::Failure(ResultKind::kUnsupported, path_);
  }

 private:
  Result Locked() const { return Result::Failure(ResultKind::kWrongPassword, path_); }

  // Reads every record once, checking the structure; later calls reuse what it read.
  Result ReadDirectory() {
    if (!unlocked_) return Locked();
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
  ContainerTraits traits_{true, kMaxSealedPasswordCharacters, false};
  bool unlocked_ = false;
  std::optional<Result> directoryRead_;
  std::vector<SealedEntry> directory_;
};

}  // namespace

std::unique_ptr<Container> AttachSealedContainer(const OperationContext& context, std::unique_ptr<platform::File>& file,
                                                 std::int64_t size, const std::uint8_t* head, std::size_t headCount,
                                                 std::string path, std::unique_ptr<platform::FileLock>& lock,
                                                 Result* attached) {
  if (!IsSealedMarker(head, headCount)) return nullptr;
  auto container = std::make_unique<SealedContainer>(context, path, std::move(lock));
  *attached = container->reader().Attach(std::move(file), path, size, head, headCount);
  container->SetAttached(*attached);
  return container;
}

}  // namespace tvx
