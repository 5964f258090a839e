#include "engine/sealed/operations.h"

#include <algorithm>
#include <limits>
#include <memory>

#include "engine/output/container_rewrite.h"
#include "engine/output/entry_failure.h"
#include "engine/output/publish_batch.h"
#include "engine/output/temporary_output.h"
#include "engine/progress_counter.h"
#include "platform/folder_maker.h"
#include "platform/narrow_text.h"
#include "platform/path.h"

namespace tvx {
namespace {

// The record's path in narrow text: where a file is opened, and what the listing and the
// reports name. The reader takes only UTF-8 paths, each of which has a GB18030 form; kBadName,
// naming the container, should one still not convert.
Result NarrowPath(const SealedRecord& record, const std::string& containerPath, std::string* narrow) {
  std::optional<std::string> converted = platform::Utf8ToNarrow(record.path);
  if (!converted) return Result::Failure(ResultKind::kBadName, containerPath);
  *narrow = std::move(*converted);
  return Result::Ok();
}

// The entry's path below the output folder, from its narrow path; nullopt when it is not one to
// create.
std::optional<std::string> TreePath(const SealedRecord& record, const std::string& narrow) {
  if (!IsSafeEntryPath(record.path)) return std::nullopt;
  return narrow;
}

}  // namespace

Result ListSealedEntry(const SealedEntry& entry, const std::string& containerPath, ListedEntry* listed) {
  // The record's UTF-8 is what people read; the narrow form only says where it is restored.
  std::string narrow;
  if (Result named = NarrowPath(entry.record, containerPath, &narrow); !named.ok()) return named;
  listed->name = Utf8Text(entry.record.path);
  listed->path = listed->name;
  // A path that is not one to create is still shown, but gives no place to restore to.
  listed->treePath = TreePath(entry.record, narrow).value_or("");
  // The record separates folders by "/"; front ends compare listed places with the system's own.
  std::replace(listed->treePath.begin(), listed->treePath.end(), '/', platform::kSeparator);
  // A size beyond what a signed 64-bit count holds is not one a file can have: shown as the most.
  listed->size = static_cast<std::int64_t>(std::min<std::uint64_t>(entry.record.size, std::numeric_limits<std::int64_t>::max()));
  listed->contentSize = listed->size;
  listed->mode = entry.record.mode;
  listed->timeStamp = entry.record.modified;
  listed->folder = entry.record.type == SealedEntryType::kFolder;
  return Result::Ok();
}

namespace {

// Creates the folders of `relative` below the maker's root (the last part too when
// `includeLast`), never passing through a link or a file. kBadName names the path in the way,
// kCannotCreate the folder that could not be made.
Result MakeFolders(platform::FolderMaker& maker, const std::string& root, const std::string& relative,
                   bool includeLast) {
  const std::string folders = includeLast ? relative : platform::FolderPart(relative);
  if (folders.empty()) return Result::Ok();
  std::size_t failedEnd = 0;
  const platform::Error made = maker.Make(folders, &failedEnd);
  if (made == platform::Error::kOk) return Result::Ok();
  const std::string path = platform::JoinPath(root, folders.substr(0, failedEnd));
  if (made == platform::Error::kLink || made == platform::Error::kExists || made == platform::Error::kBadName) {
    return Result::Failure(ResultKind::kBadName, path);
  }
  return Result::Failure(ResultKind::kCannotCreate, path, made);
}

// The attributes a restored file gets: its packed mode, within what a new file may have (the
// umask's), and its packed time.
KeptAttributes RestoredAttributes(const SealedEntry& entry) {
  const std::uint32_t allowed = platform::NewFilePermissions() | 0111;
  return {entry.record.mode & allowed, std::nullopt, entry.record.modified};
}

// Restores one file entry into a temporary file, added to `pending` once it is whole.
Result RestoreFile(const OperationContext& context, SealedReader& reader, const SealedEntry& entry,
                   platform::FolderMaker& maker, const std::string& folder, const std::string& tree,
                   const std::string& outputPath, PublishBatch& pending, ProgressCounter& progress) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  if (Result made = MakeFolders(maker, folder, tree, false); !made.ok()) return made;
  if (auto info = fs.LinkStat(outputPath); info && info->is_directory) return Result::Failure(kBadName, outputPath);
  if (platform::IsSameFile(fs, outputPath, reader.path())) return Result::Failure(kOutputIsInput, outputPath);
  auto out = std::make_unique<TemporaryOutput>(fs, folder, tree);
  if (Result opened = out->Open(FittingOutputBuffer(entry.record.size)); !opened.ok()) return opened;
  platform::File& file = out->file();
  Result streamed = reader.WriteEntry(entry, file, outputPath, context.cancel, &progress);
  if (!streamed.ok()) return streamed;  // the temporary file goes with `out`
  return pending.Add(std::move(out), RestoredAttributes(entry));
}

// A folder the run made or found at its place, whose mode and time are given once everything
// below it is written: a folder without write access would refuse its own files, and each file
// written changes the folder's time.
struct RestoredFolder {
  std::string path;  // for the report
  std::string tree;  // below the output folder
  std::uint32_t mode;
  std::int64_t modified;
};

// Gives the folders their packed mode and time, the deepest first (the walk packs a folder before
// what it holds). One that cannot be given them is noted in *failed: a private folder left open
// to others is not restored as packed.
void SetFolderAttributes(platform::FileSystem& fs, const std::string& outputFolder,
                         const std::vector<RestoredFolder>& folders, std::vector<DecryptReport::NotWritten>* failed,
                         std::int32_t* written) {
  const std::uint32_t allowed = platform::NewFilePermissions() | 0111;
  for (auto folder = folders.rbegin(); folder != folders.rend(); ++folder) {
    const platform::Error error =
        fs.SetFolderAttributesBelow(outputFolder, folder->tree, folder->mode & allowed, folder->modified);
    if (error != platform::Error::kOk) {
      failed->push_back({folder->path, Result::Failure(ResultKind::kCannotWrite, folder->path, error)});
      --*written;
    }
  }
}

}  // namespace

Result PlanSealedOutputs(const std::vector<SealedEntry>& directory, const Selection& selection,
                         const std::string& containerPath, const std::string& folder, OutputPlan* plan) {
  OutputPlanner planner(folder);
  for (const SealedEntry& entry : directory) {
    if (!selection.Contains(entry.index)) continue;
    std::string narrow;
    if (Result named = NarrowPath(entry.record, containerPath, &narrow); !named.ok()) return named;
    if (const std::optional<std::string> tree = TreePath(entry.record, narrow)) {
      plan->push_back(planner.PlaceInTree(entry.index, *tree, entry.record.type == SealedEntryType::kFolder));
    }
  }
  return Result::Ok();
}

Result DecryptSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                     const std::string& outputFolder, const Selection& selection, DecryptReport* report) {
  using enum ResultKind;
  auto selected = [&](std::int32_t i) { return selection.Contains(i); };

  __int128 total = 0;
  for (const SealedEntry& entry : directory) {
    if (selected(entry.index)) total += entry.streamLength;
  }
  ProgressCounter progress(context.progress, total);
  // The files wait, whole but without their names, until every chosen entry has been
  // authenticated; those never published are removed with them.
  PublishBatch pending(context.fs, outputFolder);
  std::vector<RestoredFolder> folders;
  DecryptReport done;
  std::vector<std::string> given;  // output paths of this run, so that no two entries share one
  // Holds the folders of the last entry's path open, so a deep tree is walked down once.
  const std::unique_ptr<platform::FolderMaker> maker = context.fs.FolderMakerBelow(outputFolder);
  auto discard = [](const std::uint8_t*, std::size_t) { return Result::Ok(); };

  for (const SealedEntry& entry : directory) {
    if (!selected(entry.index)) continue;
    std::string narrow;
    if (Result named = NarrowPath(entry.record, reader.path(), &narrow); !named.ok()) return named;
    const std::optional<std::string> tree = TreePath(entry.record, narrow);
    const std::string outputPath =
        platform::JoinPath(outputFolder, tree.value_or(platform::LastComponentAnySeparator(narrow)));
    context.progress.Writing(outputPath);
    const bool folder = entry.record.type == SealedEntryType::kFolder;
    Result restored;
    if (!tree || (!folder && std::find(given.begin(), given.end(), outputPath) != given.end())) {
      restored = Result::Failure(kBadName, outputPath);
    } else if (folder) {
      restored = MakeFolders(*maker, outputFolder, *tree, true);
    } else {
      given.push_back(outputPath);
      restored = RestoreFile(context, reader, entry, *maker, outputFolder, *tree, outputPath, pending, progress);
    }
    if (restored.ok()) {
      if (folder) {
        ++done.written;
        ++done.folders;
        folders.push_back({outputPath, *tree, entry.record.mode, entry.record.modified});
      }
      continue;
    }
    if (!IsEntryFailure(restored, outputPath)) return restored;
    done.notWritten.push_back({outputPath, restored});
    // Its data is still checked: the run gives out files only from a container that is whole.
    if (Result checked = reader.ReadStream(entry, discard, context.cancel, &progress); !checked.ok()) return checked;
  }
  pending.Publish(&done.notWritten, &done.written);
  SetFolderAttributes(context.fs, outputFolder, folders, &done.notWritten, &done.written);
  progress.Finish();
  if (report) *report = std::move(done);
  return Result::Ok();
}

Result DeleteSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                    const std::string& target, const Selection& removed, DeletedCounts* counts) {
  using enum ResultKind;
  if (removed.none()) return Result::Ok();
  if (!removed.FitsCount(reader.count())) return Result::Failure(kNoSuchEntry, target);
  auto isRemoved = [&](std::int32_t i) { return removed.Contains(i); };

  // Only the directory is sealed anew (the same keys, salt and cost, a fresh nonce), after the kept
  // entries laid end to end: directories an append superseded are left behind.
  std::vector<EntryId> kept;
  std::int64_t directoryAt = reader.firstEntryOffset();
  for (const SealedEntry& entry : directory) {
    if (isRemoved(entry.index)) continue;
    kept.push_back(entry.id);
    directoryAt += entry.end() - entry.offset;
  }
  SealedPrelude prelude = reader.preludeFields();
  prelude.directoryOffset = static_cast<std::uint64_t>(directoryAt);
  std::uint8_t preludeBytes[kSealedPreludeSize];
  EncodePrelude(prelude, preludeBytes);
  const std::vector<std::uint8_t> sealedDirectory = SealDirectoryFrame(reader.keys(), preludeBytes, kept);

  ProgressCounter progress(context.progress, reader.directoryEnd());
  Result rewritten = RewriteContainer(context.fs, target, [&](platform::File& out, const std::string& newPath) {
    auto writeFailed = [&] { return Result::Failure(kCannotWrite, newPath, out.LastError()); };
    if (!out.Write(preludeBytes, sizeof preludeBytes)) return writeFailed();
    for (const SealedEntry& entry : directory) {
      if (isRemoved(entry.index)) {
        progress.AdjustTotal(entry.offset - entry.end());
        continue;
      }
      // Every kept byte is read anyway: a damaged entry is refused, never copied on as whole.
      if (Result copied = reader.CopyEntry(entry, out, newPath, context.cancel, &progress); !copied.ok()) {
        return copied;
      }
    }
    return out.Write(sealedDirectory.data(), sealedDirectory.size()) ? Result::Ok() : writeFailed();
  });
  if (!rewritten.ok()) return rewritten;
  progress.Finish();
  const std::int32_t removedCount = removed.CountIn(reader.count());
  if (counts) *counts = {removedCount, reader.count() - removedCount};
  return Result::Ok();
}


Result TestSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                  const Selection& selection, TestReport* report) {
  report->sealed = true;
  __int128 total = 0;
  for (const SealedEntry& entry : directory) total += selection.Contains(entry.index) ? entry.streamLength : 0;
  ProgressCounter progress(context.progress, total);
  auto discard = [](const std::uint8_t*, std::size_t) { return Result::Ok(); };
  for (const SealedEntry& entry : directory) {
    if (!selection.Contains(entry.index)) continue;
    const Result checked = reader.ReadStream(entry, discard, context.cancel, &progress);
    if (!checked.ok() && checked.kind() != ResultKind::kDamaged) return checked;
    TestedEntry& tested = report->entries.emplace_back();
    tested.index = entry.index;
    tested.state = checked.ok() ? EntryState::kWhole : EntryState::kDamaged;
    tested.name = Utf8Text(entry.record.path);
  }
  progress.Finish();
  return Result::Ok();
}

Result StreamSealedEntry(const OperationContext& context, SealedReader& reader,
                         const std::vector<SealedEntry>* directory, std::int32_t index, std::uint64_t offset, std::uint64_t length, platform::File& sink, const std::string& sinkName,
                         StreamedEntry* streamed) {
  using enum ResultKind;
  if (index < 0) return Result::Failure(kNoSuchEntry, reader.path());
  streamed->size = 0;
  bool found = false;
  auto send = [&](const SealedEntry& entry) {
    found = true;
    streamed->name = Utf8Text(entry.record.path);
    ProgressCounter progress(context.progress, static_cast<std::int64_t>(entry.streamLength));
    const Result sent = reader.ReadStream(
        entry,
        [&](const std::uint8_t* data, std::size_t size) {
          if (!sink.Write(data, size)) return Result::Failure(kCannotWrite, sinkName, sink.LastError());
          streamed->size += static_cast<std::int64_t>(size);
          return Result::Ok();
        },
        context.cancel, &progress, offset, length);
    if (sent.ok()) progress.Finish();
    return sent;
  };
  if (directory) {
    if (static_cast<std::size_t>(index) >= directory->size()) return Result::Failure(kNoSuchEntry, reader.path());
    if (Result sent = send((*directory)[static_cast<std::size_t>(index)]); !sent.ok()) return sent;
  } else {
    // A pipe is read once, forward: the entry goes out as its chunks authenticate, and the walk
    // then goes on to the directory, which must list it at its place.
    std::vector<SealedEntry> walked;
    const Result read = reader.ReadDirectory(&walked, [&](const SealedEntry& entry) {
      return entry.index == index ? send(entry) : Result::Ok();
    });
    if (!read.ok()) return read;
    if (!found) return Result::Failure(kNoSuchEntry, reader.path());
  }
  if (!sink.Flush()) return Result::Failure(kCannotWrite, sinkName, sink.LastError());
  return Result::Ok();
}

}  // namespace tvx
