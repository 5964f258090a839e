#include "engine/sealed/add.h"

#include <memory>
#include <set>
#include <utility>

#include "engine/output/names.h"
#include "engine/output/write_protection.h"
#include "engine/progress_counter.h"
#include "engine/sealed/entry_writer.h"

namespace tvx {
namespace {

// Where the prelude holds the directory's offset: the one field an add changes, 8 bytes inside
// the first sector.
constexpr std::int64_t kDirectoryOffsetAt = 84;
constexpr std::size_t kDirectoryOffsetSize = 8;

bool WriteAt(platform::File& file, std::int64_t offset, const std::uint8_t* bytes, std::size_t size) {
  return file.Seek(offset, platform::SeekFrom::kBegin) && file.Write(bytes, size);
}

}  // namespace

Result AddSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                 const std::string& target, const std::vector<EncryptSource>& sources, bool compress,
                 AddedCounts* counts) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  // New top-level names step aside for the ones the container holds, as two sources of one name
  // do in an encryption: two entries of one path could not both be restored.
  OutputNames topNames;
  std::set<std::string> tops;
  for (const SealedEntry& entry : directory) tops.insert(entry.record.path.substr(0, entry.record.path.find('/')));
  for (const std::string& top : tops) (void)topNames.NextUtf8(top);
  std::vector<FileIdentity> skipped;
  if (auto self = fs.Stat(target)) skipped.push_back({self->device, self->inode});
  std::vector<PlannedSealedEntry> planned;
  SealedEncryptReport notes;
  if (Result plannedAll = PlanSealedEntries(fs, sources, target, std::move(skipped), topNames, &planned, &notes);
      !plannedAll.ok()) {
    return plannedAll;
  }
  const std::int32_t old = reader.count();
  if (planned.empty()) {
    if (counts) *counts = {0, old};
    return Result::Ok();
  }
  if (static_cast<std::uint64_t>(old) + planned.size() > kMaxSealedEntries) return Result::Failure(kTooLarge, target);
  __int128 total = 0;
  for (const PlannedSealedEntry& item : planned) total += item.record.size;
  ProgressCounter progress(context.progress, total);

  // As a delete leaves such a container, so does an add: its owner has said it is not to change.
  if (Result writable = RefuseWriteProtected(fs, target); !writable.ok()) return writable;
  platform::Error reason = platform::Error::kOk;
  std::unique_ptr<platform::File> out = fs.OpenForUpdate(target, &reason);
  if (!out) return Result::Failure(kCannotWrite, target, reason);
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, target, out->LastError()); };
  const std::int64_t end = reader.directoryEnd();
  std::uint8_t oldPrelude[kSealedPreludeSize];
  EncodePrelude(reader.preludeFields(), oldPrelude);
  bool offsetWritten = false;
  // Back to the old directory and nothing after it. What is on the disk until then is sound too:
  // the old offset, or the new one over frames that were synced before it was written.
  auto undo = [&](Result failure) {
    if (offsetWritten) {
      (void)WriteAt(*out, kDirectoryOffsetAt, oldPrelude + kDirectoryOffsetAt, kDirectoryOffsetSize);
    }
    (void)out->Truncate(end);
    (void)out->Sync();
    return failure;
  };

  // What an interrupted add left after the directory goes first.
  if (!out->Truncate(end) || !out->Seek(end, platform::SeekFrom::kBegin)) return undo(writeFailed());
  std::vector<EntryId> ids = reader.entryIds();
  if (Result written = WriteSealedEntries(context, sources.size(), planned, compress, reader.keys(),
                                          reader.containerId(), *out, target, progress, &ids);
      !written.ok()) {
    return undo(written);
  }
  const std::int64_t directoryAt = out->Tell();
  if (directoryAt < 0) return undo(writeFailed());
  SealedPrelude grown = reader.preludeFields();
  grown.directoryOffset = static_cast<std::uint64_t>(directoryAt);
  std::uint8_t grownPrelude[kSealedPreludeSize];
  EncodePrelude(grown, grownPrelude);
  const std::vector<std::uint8_t> frame = SealDirectoryFrame(reader.keys(), grownPrelude, ids);
  // The new frames and their directory reach the disk before the offset that makes them the
  // container's.
  if (!out->Write(frame.data(), frame.size()) || !out->Sync()) return undo(writeFailed());
  const std::int64_t newSize = out->Tell();
  offsetWritten = true;
  if (newSize < 0 || !WriteAt(*out, kDirectoryOffsetAt, grownPrelude + kDirectoryOffsetAt, kDirectoryOffsetSize) ||
      !out->Sync()) {
    return undo(writeFailed());
  }

  // The reader goes on through the file written, whose buffer holds what is on the disk now.
  reader.TakeAppended(std::move(out), newSize, grownPrelude);
  progress.Finish();
  if (counts) *counts = {static_cast<std::int32_t>(planned.size()), static_cast<std::int32_t>(ids.size())};
  return Result::Ok();
}

}  // namespace tvx
