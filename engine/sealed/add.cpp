#include "engine/sealed/add.h"

#include <memory>
#include <set>
#include <utility>

#include "engine/output/in_place_append.h"
#include "engine/output/names.h"
#include "engine/progress_counter.h"
#include "engine/sealed/entry_writer.h"

namespace tvx {
namespace {

// Where the prelude holds the directory's offset: the one field an add changes, 8 bytes inside
// the first sector.
constexpr std::int64_t kDirectoryOffsetAt = 84;
constexpr std::size_t kDirectoryOffsetSize = 8;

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

  const std::int64_t end = reader.directoryEnd();
  std::uint8_t oldPrelude[kSealedPreludeSize];
  EncodePrelude(reader.preludeFields(), oldPrelude);
  std::unique_ptr<InPlaceAppend> append;
  if (Result opened = InPlaceAppend::Open(fs, target, end, &append); !opened.ok()) return opened;
  platform::File& out = append->file();
  std::vector<EntryId> ids = reader.entryIds();
  if (Result written = WriteSealedEntries(context, sources.size(), planned, compress, reader.keys(),
                                          reader.containerId(), out, target, progress, &ids);
      !written.ok()) {
    return append->Undo(written);
  }
  const std::int64_t directoryAt = out.Tell();
  if (directoryAt < 0) return append->Undo(append->WriteFailed());
  SealedPrelude grown = reader.preludeFields();
  grown.directoryOffset = static_cast<std::uint64_t>(directoryAt);
  std::uint8_t grownPrelude[kSealedPreludeSize];
  EncodePrelude(grown, grownPrelude);
  const std::vector<std::uint8_t> frame = SealDirectoryFrame(reader.keys(), grownPrelude, ids);
  if (!out.Write(frame.data(), frame.size())) return append->Undo(append->WriteFailed());
  const std::int64_t newSize = out.Tell();
  if (newSize < 0) return append->Undo(append->WriteFailed());
  // The new frames and their directory reach the disk before the offset that names them.
  if (Result committed = append->Commit(kDirectoryOffsetAt, {grownPrelude + kDirectoryOffsetAt, kDirectoryOffsetSize},
                                        {oldPrelude + kDirectoryOffsetAt, kDirectoryOffsetSize});
      !committed.ok()) {
    return committed;
  }

  // The reader goes on through the file written, whose buffer holds what is on the disk now.
  reader.TakeAppended(append->Release(), newSize, grownPrelude);
  progress.Finish();
  if (counts) *counts = {static_cast<std::int32_t>(planned.size()), static_cast<std::int32_t>(ids.size())};
  return Result::Ok();
}

}  // namespace tvx
