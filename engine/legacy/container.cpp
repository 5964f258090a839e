/*
 * Fits the 2.x format into the Container interface. LegacyContainer holds the open file, its lock
 * and the password given to Unlock. PlanOutputs and Decrypt each hand the whole file to the
 * decoder, which reads it again from its start. Every other operation fails with kLegacyFormat
 * naming the container's path. AttachLegacyContainer moves the file and the lock out of the
 * caller's pointers into a new handle.
 */
#include "engine/legacy/container.h"

#include <utility>
#include <vector>

#include "engine/legacy/decoder.h"
#include "engine/legacy/format.h"

namespace tvx {
namespace {

class LegacyContainer final : public Container {
 public:
  LegacyContainer(const OperationContext& context, std::unique_ptr<platform::File> file, std::string path,
                  std::unique_ptr<platform::FileLock> lock)
      : context_(context), file_(std::move(file)), path_(std::move(path)), lock_(std::move(lock)) {}

  const ContainerTraits& traits() const override { return traits_; }
  const std::string& path() const override { return path_; }

  // The 2.x format tells a wrong password only from the header the decoder reads: it is kept for
  // that, and the other operations refuse with any password.
  Result Unlock(const Password& password) override {
    // Each later PlanOutputs or Decrypt derives its key from this stored text again.
    password_ = password;
    return Result::Ok();
  }

  Result List(std::vector<ListedEntry>*) override { return Refused(); }

  // The selection is ignored: the plan names every output the decoder would write. Positions count
  // only the names kept below the folder. If entry 1 of 3 leads outside, entries 0 and 2 get
  // positions 0 and 1.
  Result PlanOutputs(const Selection&, const std::string& folder, OutputPlan* plan) override {
    std::vector<std::string> paths;
    if (Result listed = ListLegacyOutputs(*file_, path_, folder, password_.narrow(), &paths); !listed.ok()) {
      return listed;
    }
    for (std::size_t i = 0; i < paths.size(); ++i) {
      plan->push_back({static_cast<std::int32_t>(i), std::move(paths[i]), NameChange::kNone, false});
    }
    return Result::Ok();
  }

  Result Decrypt(const DecryptTarget& target, DecryptReport* report) override {
    // A copy, so answers that apply to all files last for this call only.
    OverwriteMode mode = target.overwrite;
    std::vector<std::string> notCreated;
    DecryptReport done;
    const Result result = DecodeLegacyContainer(context_, *file_, path_, target.folder, password_.narrow(), mode,
                                                target.ask, &notCreated, &done.written);
    // Each path the decoder could not write, including the cut-off entries, becomes a
    // kCannotCreate failure that names it.
    for (std::string& path : notCreated) {
      Result why = Result::Failure(ResultKind::kCannotCreate, path);
      done.notWritten.push_back({std::move(path), std::move(why)});
    }
    // The report is filled even when the result is a failure, so that files already written are
    // counted.
    if (report) *report = std::move(done);
    return result;
  }

  Result StreamEntry(std::int32_t, const StreamTarget&, StreamedEntry*) override { return Refused(); }
  Result OpenEntry(std::int32_t, std::unique_ptr<EntryReader>*) override { return Refused(); }
  Result Test(const Selection&, TestReport* report) override {
    *report = TestReport{};
    return Refused();
  }
  Result Delete(const Selection&, DeletedCounts*) override { return Refused(); }
  Result Add(const std::vector<EncryptSource>&, CompressionMode, AddedCounts*) override { return Refused(); }

 private:
  Result Refused() const { return Result::Failure(ResultKind::kLegacyFormat, path_); }

  OperationContext context_;
  std::unique_ptr<platform::File> file_;
  std::string path_;
  // The lock stays held until the handle is destroyed.
  std::unique_ptr<platform::FileLock> lock_;
  Password password_;
  ContainerTraits traits_{false, kMaxLegacyPasswordCharacters};
};

}  // namespace

std::unique_ptr<Container> AttachLegacyContainer(const OperationContext& context, std::unique_ptr<platform::File>& file,
                                                 const std::uint8_t* marker, std::size_t markerCount, std::string path,
                                                 std::unique_ptr<platform::FileLock>& lock) {
  // The decoder reads the marker again, by the 2.x program's own rule, when it decrypts.
  (void)marker;
  (void)markerCount;
  return std::make_unique<LegacyContainer>(context, std::move(file), std::move(path), std::move(lock));
}

}  // namespace tvx
