#include "engine/legacy_decoder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "engine/aes.h"
#include "engine/legacy_format.h"
#include "engine/legacy_paths.h"
#include "engine/progress_counter.h"
#include "engine/temporary_output.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tvx {
namespace {

using Block = std::array<std::uint8_t, kLegacyBlockSize>;

// Reads the directory blocks that follow the header, checking against the file's size that the
// count and every entry's data fit; false when they do not or a block comes back short.
bool ReadDirectory(platform::File& container, std::int64_t fileSize, std::int32_t count,
                   AesContext& cipher, Block& block, std::vector<LegacyEntry>& entries) {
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
    if (entry.size > available || PaddedToBlocks(entry.size) > available) return false;
    available -= PaddedToBlocks(entry.size);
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

}  // namespace

Result DecodeLegacyContainer(const OperationContext& context, const std::string& containerPath,
                             const std::string& outputFolder, const std::string& password,
                             OverwriteMode& overwriteMode, const OverwriteQuestion& askOverwrite,
                             std::vector<std::string>* notCreated) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  platform::Error reason = platform::Error::kOk;
  std::unique_ptr<platform::File> container = fs.OpenForRead(containerPath, &reason);
  if (!container) return Result::Failure(kCannotRead, containerPath, reason);
  const KeyAndIv keys = DeriveLegacyKeyAndIv(password);
  AesContext cipher;
  AesInit(cipher, keys.key.data(), keys.iv.data());

  const std::int64_t fileSize = container->Size();
  if (fileSize < 0) return Result::Failure(kCannotRead, containerPath, container->LastError());
  std::uint8_t marker[kLegacyHeaderOffset];
  if (!platform::ReadExactly(*container, marker, sizeof marker) || !IsLegacyMarker(marker)) {
    return Result::Failure(kNotContainer, containerPath);
  }
  if (fileSize < kLegacyDirectoryOffset) return Result::Failure(kDamaged, containerPath);

  Block block;
  if (!platform::ReadExactly(*container, block.data(), block.size())) return Result::Failure(kDamaged, containerPath);
  AesCtrApply(cipher, block.data(), block.data(), kLegacyBlockSize);
  LegacyHeader header;
  if (!ParseLegacyHeader(block.data(), &header)) return Result::Failure(kWrongPassword, containerPath);

  std::vector<LegacyEntry> entries;
  if (!ReadDirectory(*container, fileSize, header.count, cipher, block, entries)) {
    return Result::Failure(kDamaged, containerPath);
  }

  // Only names that stay below the output folder are written, and only their folders made.
  std::vector<std::optional<std::string>> relativePaths;
  relativePaths.reserve(entries.size());
  LegacyFolderList folders;
  for (const LegacyEntry& entry : entries) {
    relativePaths.push_back(LegacyRelativePath(entry.name));
    if (relativePaths.back()) folders.AddFoldersOf(*relativePaths.back());
  }
  // A folder that cannot be made shows up as the files inside it that cannot be created.
  for (const std::string& folder : folders.folders()) {
    const std::string path = platform::JoinPath(outputFolder, folder);
    if (!platform::IsDirectory(fs, path)) fs.CreateDirectory(path);
  }

  // The header's total only scales the bar: a total of 0 moves nothing.
  ProgressCounter progress(header.total == 0 ? nullptr : context.target, header.total);
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::optional<std::string>& relative = relativePaths[j];
    const std::string shownName = relative ? *relative : entries[j].name;
    const std::string path = platform::JoinPath(outputFolder, shownName);

    // Written under a temporary name: a file of the entry's name is replaced only by a whole one.
    std::unique_ptr<TemporaryOutput> out;
    const bool attempt = !relative || DecideToWrite(fs, path, overwriteMode, askOverwrite);
    if (attempt) {
      // Never replace the container being read.
      if (relative && !platform::IsSameFile(fs, path, containerPath)) {
        out = std::make_unique<TemporaryOutput>(fs, path);
        if (!out->Open().ok()) out.reset();
      }
      NotifyText(context.target, JN_LEGACY_WRITING, shownName);
    }

    if (Result streamed = StreamEntry(context, *container, containerPath, cipher, block, entries[j].size, out, progress);
        !streamed.ok()) {
      return streamed;
    }
    if (attempt && !(out && out->Commit(NewFileAttributes()).ok()) && notCreated) {
      notCreated->push_back(path);
    }
  }
  return Result::Ok();
}

}  // namespace tvx
