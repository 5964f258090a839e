/*
 * Wraps an opened classic container behind the Container interface. Unlock records in unlocked_
 * whether UnlockClassic succeeded, and every other operation apart from traits and path returns
 * kWrongPassword until it has. The directory is read once by Listings and cached in listed_, which
 * List, PlanOutputs and OpenEntry share, and Add clears it. Delete and Add also need the file lock
 * passed in at attach. AttachClassicContainer builds the handle only when AttachClassic accepts
 * the marker.
 */
#include "engine/classic/container.h"

#include <optional>
#include <utility>
#include <vector>

#include "engine/classic/add.h"
#include "engine/classic/decrypt.h"
#include "engine/classic/delete.h"
#include "engine/classic/entry_to_stream.h"
#include "engine/classic/list.h"
#include "engine/classic/open_entry.h"
#include "engine/classic/reader.h"
#include "engine/classic/test.h"

namespace tvx {
namespace {

class ClassicContainer final : public Container {
 public:
  ClassicContainer(const OperationContext& context, OpenedContainer opened, std::string path,
                   std::unique_ptr<platform::FileLock> lock)
      : context_(context), opened_(std::move(opened)), path_(std::move(path)), lock_(std::move(lock)) {}

  const ContainerTraits& traits() const override { return traits_; }
  const std::string& path() const override { return path_; }

  Result Unlock(const Password& password) override {
    const Result unlocked = UnlockClassic(&opened_, path_, password);
    // A failed Unlock also clears unlocked_, so a wrong password after a right one locks the
    // handle again.
    unlocked_ = unlocked.ok();
    return unlocked;
  }

  Result List(std::vector<ListedEntry>* entries) override {
    std::vector<ClassicListing> read;
    const Result result = Listings(&read);
    // On a failure, the listings read before it are still appended before the failure is returned.
    for (const ClassicListing& listing : read) entries->push_back(Shown(listing));
    return result;
  }

  Result PlanOutputs(const Selection& selection, const std::string& folder, OutputPlan* plan) override {
    std::vector<ClassicListing> entries;
    if (Result listed = Listings(&entries); !listed.ok()) return listed;
    OutputPlanner planner(folder);
    for (std::size_t i = 0; i < entries.size(); ++i) {
      // Positions follow the directory's order from 0, narrowed to the int32 that Selection takes.
      const auto position = static_cast<std::int32_t>(i);
      if (!selection.Contains(position)) continue;
      // An entry that PlaceByName cannot place gets no line in the plan, and the result stays ok.
      if (auto planned = planner.PlaceByName(position, entries[i].name, entries[i].path)) plan->push_back(std::move(*planned));
    }
    return Result::Ok();
  }

  Result Decrypt(const DecryptTarget& target, DecryptReport* report) override {
    if (!unlocked_) return Locked();
    return DecryptClassic(context_, opened_, path_, target.folder, target.selection, report);
  }

  Result StreamEntry(std::int32_t index, const StreamTarget& target, StreamedEntry* entry) override {
    if (!unlocked_) return Locked();
    return StreamClassicEntry(context_, opened_, path_, index, target.sink, target.sinkName, target.spoolFolder,
                              target.offset, target.length, entry);
  }

  Result OpenEntry(std::int32_t index, std::unique_ptr<EntryReader>* reader) override {
    // Called with null only to fill the cache; once it succeeds, listed_ is set and can be
    // dereferenced.
    if (Result listed = Listings(nullptr); !listed.ok()) return listed;
    const std::vector<ClassicListing>& entries = *listed_;
    if (index < 0 || static_cast<std::size_t>(index) >= entries.size()) {
      return Result::Failure(ResultKind::kNoSuchEntry, path_);
    }
    // A reader reads where it is asked to: a pipe cannot go back.
    if (!opened_.file->Seek(0, platform::SeekFrom::kEnd)) return Result::Failure(ResultKind::kUnsupported, path_);
    return OpenClassicEntry(opened_, path_, entries[static_cast<std::size_t>(index)], reader);
  }

  Result Test(const Selection& selection, TestReport* report) override {
    if (!unlocked_) return Locked();
    *report = TestReport{};
    return TestClassic(context_, opened_, path_, selection, report);
  }

  Result Delete(const Selection& removed, DeletedCounts* counts) override {
    if (!unlocked_) return Locked();
    // Delete rewrites the container, so it needs the lock taken at attach; a handle without one
    // returns kInUse.
    if (!lock_) return Result::Failure(ResultKind::kInUse, path_);
    return DeleteClassic(context_, opened_, path_, removed, counts);
  }

  Result Add(const std::vector<EncryptSource>& sources, CompressionMode compression, AddedCounts* counts) override {
    if (!unlocked_) return Locked();
    if (!lock_) return Result::Failure(ResultKind::kInUse, path_);
    // The directory read before is the old one, whatever the add's outcome.
    listed_.reset();
    return AddClassic(context_, opened_, path_, sources, compression, counts);
  }

 private:
  // The directory with its narrow names, read once, copied to *entries (when not null); on a
  // failure *entries holds those read before it.
  Result Listings(std::vector<ClassicListing>* entries) {
    if (!unlocked_) return Locked();
    if (!listed_) {
      std::vector<ClassicListing> read;
      const Result result = ListClassic(opened_, path_, &read);
      // A failed read leaves listed_ empty, so the next call reads the directory again. For
      // example, if the third of five records fails, *entries gets the two read before it.
      if (!result.ok()) {
        if (entries) *entries = std::move(read);
        return result;
      }
      listed_ = std::move(read);
    }
    // Callers get a copy, so the cache survives whatever they do with their vector.
    if (entries) *entries = *listed_;
    return Result::Ok();
  }

  // A locked handle reports kWrongPassword naming the container, as if the password had been
  // refused.
  Result Locked() const { return Result::Failure(ResultKind::kWrongPassword, path_); }

  OperationContext context_;
  OpenedContainer opened_;
  std::string path_;
  std::unique_ptr<platform::FileLock> lock_;
  ContainerTraits traits_{true, kMaxClassicPasswordCharacters};
  bool unlocked_ = false;
  std::optional<std::vector<ClassicListing>> listed_;  // the directory, once read
};

}  // namespace

std::unique_ptr<Container> AttachClassicContainer(const OperationContext& context, std::unique_ptr<platform::File> file,
                                                  std::int64_t size, const std::uint8_t* marker,
                                                  std::size_t markerCount, std::string path,
                                                  std::unique_ptr<platform::FileLock> lock) {
  OpenedContainer opened;
  // Any AttachClassic failure, not only a foreign marker, yields nullptr, and lock is then dropped
  // with the handle never made.
  if (!AttachClassic(std::move(file), size, marker, markerCount, path, &opened).ok()) return nullptr;
  return std::make_unique<ClassicContainer>(context, std::move(opened), std::move(path), std::move(lock));
}

}  // namespace tvx
