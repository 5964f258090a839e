#include "engine/sealed/operations.h"

#include <algorithm>
#include <memory>

#include <sodium.h>

#include "engine/output/container_rewrite.h"
#include "engine/entry_selection.h"
#include "engine/progress_counter.h"
#include "engine/sealed/reader.h"
#include "engine/output/temporary_output.h"
#include "platform/narrow_text.h"
#include "platform/path.h"

namespace tvx {
namespace {

// Listing reads a record and seeks over the data, over and over: a page per read is enough.
constexpr std::size_t kListingBuffer = 4096;

// The entry's path below the output folder in narrow text; nullopt when it is not one to create.
std::optional<std::string> TreePath(const SealedRecord& record) {
  if (!IsSafeEntryPath(record.path)) return std::nullopt;
  return platform::Utf8ToNarrow(record.path);
}

ListedEntry Listed(const SealedEntry& entry) {
  ListedEntry listed;
  const std::optional<std::string> tree = TreePath(entry.record);
  // A path that is not one to create is still shown, but gives no place to restore to.
  listed.name = platform::Utf8ToNarrow(entry.record.path).value_or(entry.record.path);
  listed.path = listed.name;
  listed.treePath = tree.value_or("");
  listed.size = static_cast<std::uint32_t>(entry.record.size);
  listed.timeStamp = static_cast<std::uint32_t>(entry.record.modified);
  listed.folder = entry.record.type == SealedEntryType::kFolder;
  return listed;
}

// The files of one decryption, held under temporary names until every chosen entry has been
// authenticated; those not taken into place are removed.
class PendingFiles {
 public:
  PendingFiles(platform::FileSystem& fs, std::string root) : fs_(fs), root_(std::move(root)) {}
  ~PendingFiles() {
    for (const Pending& p : pending_) fs_.Remove(platform::JoinPath(root_, p.temporary));
  }
  PendingFiles(const PendingFiles&) = delete;
  PendingFiles& operator=(const PendingFiles&) = delete;

  // `temporary` and `final` are below the root.
  void Add(std::string temporary, std::string final, const SealedRecord& record) {
    pending_.push_back({std::move(temporary), std::move(final), record.mode, record.modified});
  }

  // Renames every file into place (inside the root, following no link) with its permissions and
  // time. The first that cannot be is returned in *failed with why, the others still go on.
  void CommitAll(std::vector<DecryptReport::NotWritten>* failed, std::int32_t* written) {
    const std::uint32_t allowed = platform::NewFilePermissions() | 0111;
    for (const Pending& p : pending_) {
      const std::string temporary = platform::JoinPath(root_, p.temporary);
      const std::string final = platform::JoinPath(root_, p.final);
      platform::Error reason = fs_.SetPermissions(temporary, p.mode & allowed);
      if (reason == platform::Error::kOk) reason = fs_.RenameBelow(root_, p.temporary, p.final);
      if (reason != platform::Error::kOk) {
        fs_.Remove(temporary);
        failed->push_back({final, Result::Failure(ResultKind::kCannotWrite, final, reason)});
        continue;
      }
      fs_.SetTimes(final, p.modified);
      ++*written;
    }
    pending_.clear();
  }

 private:
  struct Pending {
    std::string temporary;
    std::string final;
    std::uint32_t mode;
    std::int64_t modified;
  };
  platform::FileSystem& fs_;
  std::string root_;
  std::vector<Pending> pending_;
};

// Creates the folders of `relative` below `root` (the last part too when `includeLast`), never
// passing through a link or a file. kBadName names the path in the way.
Result MakeFolders(platform::FileSystem& fs, const std::string& root, const std::string& relative, bool includeLast) {
  std::string path = root;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = platform::FindSeparator(relative, start);
    if (end == std::string::npos && !includeLast) return Result::Ok();
    path = platform::JoinPath(path, relative.substr(start, end == std::string::npos ? std::string::npos : end - start));
    auto info = fs.LinkStat(path);
    if (!info) {
      const std::string below = relative.substr(0, end);
      if (platform::Error made = fs.CreateDirectoryBelow(root, below); made != platform::Error::kOk) {
        return Result::Failure(ResultKind::kCannotCreate, path, made);
      }
    } else if (info->is_link || !info->is_directory) {
      return Result::Failure(ResultKind::kBadName, path);
    }
    if (end == std::string::npos) return Result::Ok();
    start = end + 1;
  }
}

bool EntryFailure(const Result& result) {
  const ResultKind kind = result.kind();
  return kind == ResultKind::kBadName || kind == ResultKind::kOutputIsInput || kind == ResultKind::kCannotCreate ||
         kind == ResultKind::kCannotWrite;
}

// Restores one file entry into a temporary file that `pending` then holds.
Result RestoreFile(const OperationContext& context, SealedReader& reader, const SealedEntry& entry,
                   const std::string& folder, const std::string& tree, const std::string& outputPath,
                   PendingFiles& pending, ProgressCounter& progress) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  if (Result made = MakeFolders(fs, folder, tree, false); !made.ok()) return made;
  if (auto info = fs.LinkStat(outputPath); info && info->is_directory) return Result::Failure(kBadName, outputPath);
  if (platform::IsSameFile(fs, outputPath, reader.path())) return Result::Failure(kOutputIsInput, outputPath);
  std::string temporary;
  platform::Error reason = platform::Error::kOk;
  std::unique_ptr<platform::File> file = CreatePrivateTemporary(fs, &folder, tree, &temporary, &reason);
  if (!file) return Result::Failure(kCannotCreate, outputPath, reason);
  Result streamed = reader.ReadStream(
      entry,
      [&](const std::uint8_t* data, std::size_t size) {
        return file->Write(data, size) ? Result::Ok() : Result::Failure(kCannotWrite, outputPath, file->LastError());
      },
      context.cancel, &progress);
  if (streamed.ok() && !file->Close()) streamed = Result::Failure(kCannotWrite, outputPath, file->LastError());
  file.reset();
  if (!streamed.ok()) {
    fs.Remove(platform::JoinPath(folder, temporary));
    return streamed;
  }
  pending.Add(temporary, tree, entry.record);
  return Result::Ok();
}

// Opens the container and reads its whole directory, checking its structure.
Result OpenWhole(const OperationContext& context, const std::string& path, const std::string& password,
                 SealedReader* reader, std::vector<SealedEntry>* directory) {
  if (Result opened = reader->Open(context.fs, path, password); !opened.ok()) return opened;
  return reader->ReadDirectory(directory);
}

}  // namespace

Result ListSealed(const OperationContext& context, const std::string& containerPath, const std::string& password,
                  std::vector<ListedEntry>* entries) {
  SealedReader reader;
  if (Result opened = reader.Open(context.fs, containerPath, password, kListingBuffer); !opened.ok()) return opened;
  std::vector<SealedEntry> directory;
  const Result read = reader.ReadDirectory(&directory);
  for (const SealedEntry& entry : directory) entries->push_back(Listed(entry));
  return read;
}

Result DecryptSealed(const OperationContext& context, const std::string& containerPath,
                     const std::string& outputFolder, const std::string& password,
                     const std::vector<std::int32_t>& selection, DecryptReport* report) {
  using enum ResultKind;
  SealedReader reader;
  std::vector<SealedEntry> directory;
  if (Result opened = OpenWhole(context, containerPath, password, &reader, &directory); !opened.ok()) return opened;
  const std::vector<std::int32_t> chosen = SortedUnique(selection);
  auto selected = [&](std::int32_t i) { return chosen.empty() || std::binary_search(chosen.begin(), chosen.end(), i); };

  __int128 total = 0;
  for (const SealedEntry& entry : directory) {
    if (selected(entry.index)) total += entry.streamLength;
  }
  ProgressCounter progress(context.target, total);
  PendingFiles pending(context.fs, outputFolder);
  DecryptReport done;
  std::vector<std::string> given;  // output paths of this run, so that no two entries share one
  auto discard = [](const std::uint8_t*, std::size_t) { return Result::Ok(); };

  for (const SealedEntry& entry : directory) {
    if (!selected(entry.index)) continue;
    const std::optional<std::string> tree = TreePath(entry.record);
    const std::string outputPath = platform::JoinPath(
        outputFolder, tree.value_or(platform::LastComponentAnySeparator(Listed(entry).name)));
    NotifyText(context.target, JN_WRITING, outputPath);
    const bool folder = entry.record.type == SealedEntryType::kFolder;
    Result restored;
    if (!tree || (!folder && std::find(given.begin(), given.end(), outputPath) != given.end())) {
      restored = Result::Failure(kBadName, outputPath);
    } else if (folder) {
      restored = MakeFolders(context.fs, outputFolder, *tree, true);
    } else {
      given.push_back(outputPath);
      restored = RestoreFile(context, reader, entry, outputFolder, *tree, outputPath, pending, progress);
    }
    if (restored.ok()) {
      if (folder) {
        ++done.written;
        ++done.folders;
      }
      continue;
    }
    if (!EntryFailure(restored)) return restored;
    done.notWritten.push_back({outputPath, restored});
    // Its data is still checked: the run gives out files only from a container that is whole.
    if (Result checked = reader.ReadStream(entry, discard, context.cancel, &progress); !checked.ok()) return checked;
  }
  pending.CommitAll(&done.notWritten, &done.written);
  progress.Finish();
  if (report) *report = std::move(done);
  return Result::Ok();
}

Result DeleteSealed(const OperationContext& context, const std::string& target, const std::string& password,
                    const std::vector<std::int32_t>& selection, DeletedCounts* counts) {
  using enum ResultKind;
  SealedReader reader;
  std::vector<SealedEntry> directory;
  if (Result opened = OpenWhole(context, target, password, &reader, &directory); !opened.ok()) return opened;
  const std::vector<std::int32_t> removed = SortedUnique(selection);
  if (removed.front() < 0 || removed.back() >= reader.count()) return Result::Failure(kNoSuchEntry, target);
  auto isRemoved = [&](std::int32_t i) { return std::binary_search(removed.begin(), removed.end(), i); };

  SealedHeader header;
  header.containerId = reader.header().containerId;
  for (const SealedEntry& entry : directory) {
    if (!isRemoved(entry.index)) header.entries.push_back(reader.header().entries[static_cast<std::size_t>(entry.index)]);
  }
  // Only the header is sealed anew: the same key, salt and cost, a fresh nonce.
  SealedPrelude prelude = reader.preludeFields();
  prelude.headerLength = static_cast<std::uint32_t>(SealedHeaderLength(header.entries.size()));
  randombytes_buf(prelude.headerNonce, sizeof prelude.headerNonce);
  std::uint8_t preludeBytes[kSealedPreludeSize];
  EncodePrelude(prelude, preludeBytes);
  const std::vector<std::uint8_t> sealedHeader = SealHeaderBytes(reader.keys(), preludeBytes, header);

  ProgressCounter progress(context.target, reader.size());
  Result rewritten = RewriteContainer(context.fs, target, [&](platform::File& out, const std::string& newPath) {
    auto writeFailed = [&] { return Result::Failure(kCannotWrite, newPath, out.LastError()); };
    if (!out.Write(preludeBytes, sizeof preludeBytes) || !out.Write(sealedHeader.data(), sealedHeader.size())) {
      return writeFailed();
    }
    for (const SealedEntry& entry : directory) {
      if (isRemoved(entry.index)) {
        progress.AdjustTotal(entry.offset - entry.end());
        continue;
      }
      if (!reader.file().Seek(entry.offset, platform::SeekFrom::kBegin)) return Result::Failure(kCannotRead, target);
      const std::int64_t size = entry.end() - entry.offset;
      const std::int64_t copied = out.CopyFrom(reader.file(), size);
      if (copied < 0) return writeFailed();
      if (copied != size) return Result::Failure(kDamaged, target);
      progress.Count(size);
      progress.PostIfChanged();
      if (context.cancel.Take()) return Result::Failure(kCancelled);
    }
    if (!out.Sync() || !out.Close()) return writeFailed();
    return Result::Ok();
  });
  if (!rewritten.ok()) return rewritten;
  progress.Finish();
  const auto removedCount = static_cast<std::int32_t>(removed.size());
  if (counts) *counts = {removedCount, reader.count() - removedCount};
  return Result::Ok();
}

}  // namespace tvx
