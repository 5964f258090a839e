#include "engine/legacy/decoder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>
#include <unordered_set>

#include "engine/cipher/aes.h"
#include "engine/legacy/format.h"
#include "engine/legacy/paths.h"
#include "engine/progress_counter.h"
#include "engine/output/temporary_output.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tvx {
namespace {

using Block = std::array<std::uint8_t, kLegacyBlockSize>;

// Reads the directory blocks that follow the header, checking against the file's size that the
// count fits; false when it does not or a block comes back short. *whole receives how many
// entries, from the first, have all their data in the file.
bool ReadDirectory(platform::File& container, std::int64_t fileSize, std::int32_t count,
                   AesContext& cipher, Block& block, std::vector<LegacyEntry>& entries, std::size_t* whole) {
  *whole = 0;
  if (count <= 0) return true;
  const std::int64_t blocks = (static_cast<std::int64_t>(count) + kLegacyEntriesPerBlock - 1) / kLegacyEntriesPerBlock;
  const std::int64_t dataStart = kLegacyDirectoryOffset + blocks * kLegacyBlockSize;
  if (dataStart > fileSize) return false;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < blocks; ++k) {
    if (!platform::ReadExactly(container, block.data(), block.size())) return false;
    AesCtrApply(cipher, block.data(), block.data(), kLegacyBlockSize);
    const std::int64_t left = count - k * kLegacyEntriesPerBlock;
    ParseLegacyDirectoryBlock(block.data(), static_cast<int>(std::min<std::int64_t>(left, kLegacyEntriesPerBlock)),
                              entries);
  }
  std::uint64_t available = static_cast<std::uint64_t>(fileSize - dataStart);
  for (const LegacyEntry& entry : entries) {
    if (entry.size > available || PaddedToBlocks(entry.size) > available) break;
    available -= PaddedToBlocks(entry.size);
    ++*whole;
  }
  return true;
}

// Asks or applies the overwrite mode for an existing output file; true when it is to be written.
bool DecideToWrite(platform::FileSystem& fs, const std::string& path, OverwriteMode& overwriteMode,
                   const OverwriteQuestion& askOverwrite) {
  if (overwriteMode == OverwriteMode::kAll || !platform::Exists(fs, path)) return true;
  if (overwriteMode == OverwriteMode::kNone) return false;
  switch (askOverwrite ? askOverwrite(path) : OverwriteAnswer::kYes) {
    case OverwriteAnswer::kYesToAll:
      overwriteMode = OverwriteMode::kAll;
      return true;
    case OverwriteAnswer::kNo:
      return false;
    case OverwriteAnswer::kNoToAll:
      overwriteMode = OverwriteMode::kNone;
      return false;
    default:
      return true;
  }
}

// Reads, decrypts and (when `out` is open) writes one entry's data, polling for a cancel after
// every chunk. Returns ok, kCannotRead or kDamaged for a failed or short read, or kCancelled;
// `out` is reset (and its temporary file removed) when its write fails.
Result StreamEntry(const OperationContext& context, platform::File& container, const std::string& containerPath,
                   AesContext& cipher, Block& block, std::uint64_t size, std::unique_ptr<TemporaryOutput>& out,
                   ProgressCounter& progress) {
  std::uint64_t remaining = size;
  while (remaining > 0) {
    const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kLegacyBlockSize));
    const std::size_t chunk = PaddedToBlocks(keep);
    const std::int64_t got = container.Read(block.data(), chunk);
    if (got < 0) return Result::Failure(ResultKind::kCannotRead, containerPath, container.LastError());
    if (got != static_cast<std::int64_t>(chunk)) return Result::Failure(ResultKind::kDamaged, containerPath);
    AesCtrApply(cipher, block.data(), block.data(), static_cast<std::int32_t>(chunk));
    if (out && !out->file().Write(block.data(), keep)) out.reset();
    remaining -= keep;
    progress.Count(static_cast<std::int64_t>(chunk));
    progress.PostIfChanged();
    if (context.cancel.Take()) return Result::Failure(ResultKind::kCancelled);
  }
  return Result::Ok();
}

// A 2.x container opened and its directory read: positioned at the first entry's data.
struct OpenedLegacy {
  platform::File* file = nullptr;
  AesContext cipher;  // the stream, continued past the directory
  Block block;
  LegacyHeader header;
  std::vector<LegacyEntry> entries;
  std::size_t whole = 0;  // entries, from the first, whose data is all in the file
  // Per entry, its path below the output folder, or nothing when it would lead outside it.
  std::vector<std::optional<std::string>> relativePaths;
};

// Reads the container from its start (seeking there first, so that one open file serves every
// call).
Result OpenLegacy(platform::File& container, const std::string& containerPath, const std::string& password,
                  OpenedLegacy* out) {
  using enum ResultKind;
  out->file = &container;
  if (container.Tell() != 0 && !container.Seek(0, platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, containerPath, container.LastError());
  }
  const KeyAndIv keys = DeriveLegacyKeyAndIv(password);
  AesInit(out->cipher, keys.key.data(), keys.iv.data());

  const std::int64_t fileSize = container.Size();
  if (fileSize < 0) return Result::Failure(kCannotRead, containerPath, container.LastError());
  std::uint8_t marker[kLegacyHeaderOffset];
  if (!platform::ReadExactly(container, marker, sizeof marker) || !IsLegacyMarker(marker)) {
    return Result::Failure(kNotContainer, containerPath);
  }
  if (fileSize < kLegacyDirectoryOffset) return Result::Failure(kDamaged, containerPath);

  Block& block = out->block;
  if (!platform::ReadExactly(container, block.data(), block.size())) return Result::Failure(kDamaged, containerPath);
  AesCtrApply(out->cipher, block.data(), block.data(), kLegacyBlockSize);
  if (!ParseLegacyHeader(block.data(), &out->header)) return Result::Failure(kWrongPassword, containerPath);
  if (!ReadDirectory(container, fileSize, out->header.count, out->cipher, block, out->entries, &out->whole)) {
    return Result::Failure(kDamaged, containerPath);
  }
  // Only names that stay below the output folder are written.
  out->relativePaths.reserve(out->entries.size());
  for (const LegacyEntry& entry : out->entries) out->relativePaths.push_back(LegacyRelativePath(entry.name));
  return Result::Ok();
}

}  // namespace

Result ListLegacyOutputs(platform::File& container, const std::string& containerPath,
                         const std::string& outputFolder, const std::string& password,
                         std::vector<std::string>* paths) {
  OpenedLegacy opened;
  if (Result result = OpenLegacy(container, containerPath, password, &opened); !result.ok()) return result;
  for (const std::optional<std::string>& relative : opened.relativePaths) {
    if (relative) paths->push_back(platform::JoinPath(outputFolder, *relative));
  }
  return Result::Ok();
}

Result DecodeLegacyContainer(const OperationContext& context, platform::File& file, const std::string& containerPath,
                             const std::string& outputFolder, const std::string& password,
                             OverwriteMode& overwriteMode, const OverwriteQuestion& askOverwrite,
                             std::vector<std::string>* notCreated, std::int32_t* written) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  OpenedLegacy opened;
  if (Result result = OpenLegacy(file, containerPath, password, &opened); !result.ok()) return result;
  platform::File* container = opened.file;
  AesContext& cipher = opened.cipher;
  Block& block = opened.block;
  const LegacyHeader& header = opened.header;
  const std::vector<LegacyEntry>& entries = opened.entries;
  const std::size_t whole = opened.whole;
  const std::vector<std::optional<std::string>>& relativePaths = opened.relativePaths;

  // Only the folders of names that stay below the output folder are made.
  LegacyFolderList folders;
  for (const std::optional<std::string>& relative : relativePaths) {
    if (relative) folders.AddFoldersOf(*relative);
  }
  // A folder that cannot be made shows up as the files inside it that cannot be created. A link
  // in the way is no folder of ours: nothing is made through it, nor below it. Parents come first,
  // so each folder's parent is known to be real by then.
  std::unordered_set<std::string> realFolders;
  for (const std::string& folder : folders.folders()) {
    const std::string parent = platform::FolderPart(folder);
    if (!parent.empty() && !realFolders.count(parent)) continue;
    const std::string path = platform::JoinPath(outputFolder, folder);
    const std::optional<platform::FileInfo> info = fs.LinkStat(path);
    if (info ? info->is_directory && !info->is_link
             : fs.CreateDirectoryBelow(outputFolder, folder) == platform::Error::kOk) {
      realFolders.insert(folder);
    }
  }

  // The header's total only scales the bar: a total of 0 moves nothing.
  ProgressCounter progress(header.total == 0 ? NoProgress() : context.progress, header.total);
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::optional<std::string>& relative = relativePaths[j];
    const std::string shownName = relative ? *relative : entries[j].name;
    const std::string path = platform::JoinPath(outputFolder, shownName);
    // The data of this entry and all later ones is cut off: what came before is restored.
    if (j >= whole) {
      if (notCreated) notCreated->push_back(path);
      continue;
    }

    // Written under a temporary name: a file of the entry's name is replaced only by a whole one.
    std::unique_ptr<TemporaryOutput> out;
    const bool attempt = !relative || DecideToWrite(fs, path, overwriteMode, askOverwrite);
    if (attempt) {
      // Never replace the container being read, nor write through a link below the folder.
      if (relative && !platform::IsSameFile(fs, path, containerPath) &&
          platform::CheckPathBelow(fs, outputFolder, *relative) == platform::Error::kOk) {
        out = std::make_unique<TemporaryOutput>(fs, outputFolder, *relative);
        if (!out->Open().ok()) out.reset();
      }
      context.progress.WritingLegacyItem(shownName, path);
    }

    if (Result streamed = StreamEntry(context, *container, containerPath, cipher, block, entries[j].size, out, progress);
        !streamed.ok()) {
      return streamed;
    }
    if (!attempt) continue;
    if (out && out->Commit(NewFileAttributes()).ok()) {
      if (written) ++*written;
    } else if (notCreated) {
      notCreated->push_back(path);
    }
  }
  return whole < entries.size() ? Result::Failure(kDamaged, containerPath) : Result::Ok();
}

Result DecodeLegacyContainer(const OperationContext& context, const std::string& containerPath,
                             const std::string& outputFolder, const std::string& password,
                             OverwriteMode& overwriteMode, const OverwriteQuestion& askOverwrite,
                             std::vector<std::string>* notCreated) {
  platform::Error reason = platform::Error::kOk;
  std::unique_ptr<platform::File> file = context.fs.OpenForRead(containerPath, &reason);
  if (!file) return Result::Failure(ResultKind::kCannotRead, containerPath, reason);
  return DecodeLegacyContainer(context, *file, containerPath, outputFolder, password, overwriteMode, askOverwrite,
                               notCreated, nullptr);
}

Result ListLegacyOutputs(const OperationContext& context, const std::string& containerPath,
                         const std::string& outputFolder, const std::string& password,
                         std::vector<std::string>* paths) {
  platform::Error reason = platform::Error::kOk;
  std::unique_ptr<platform::File> file = context.fs.OpenForRead(containerPath, &reason);
  if (!file) return Result::Failure(ResultKind::kCannotRead, containerPath, reason);
  return ListLegacyOutputs(*file, containerPath, outputFolder, password, paths);
}

}  // namespace tvx
