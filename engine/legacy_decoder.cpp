#include "engine/legacy_decoder.h"

#include <algorithm>
#include <array>
#include <memory>
#include <optional>

#include "engine/aes.h"
#include "engine/cancel_flag.h"
#include "engine/legacy_format.h"
#include "engine/legacy_paths.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tvx {
namespace {

using Block = std::array<std::uint8_t, kLegacyBlockSize>;

bool ReadExactly(platform::File& file, std::uint8_t* buffer, std::size_t size) {
  return file.Read(buffer, size) == static_cast<std::int64_t>(size);
}

std::uint64_t Padded(std::uint64_t size) { return (size + 15) / 16 * 16; }

// Reads the directory blocks that follow the header, checking against the file's size that the
// count and every entry's data fit; false when they do not or a block comes back short.
bool ReadDirectory(platform::File& container, std::int64_t fileSize, std::int32_t count,
                   AesContext& context, Block& block, std::vector<LegacyEntry>& entries) {
  if (count <= 0) return true;
  const std::int64_t blocks = (static_cast<std::int64_t>(count) + kLegacyEntriesPerBlock - 1) / kLegacyEntriesPerBlock;
  const std::int64_t dataStart = kLegacyDirectoryOffset + blocks * kLegacyBlockSize;
  if (dataStart > fileSize) return false;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int64_t k = 0; k < blocks; ++k) {
    if (!ReadExactly(container, block.data(), block.size())) return false;
    AesCtrApply(context, block.data(), block.data(), kLegacyBlockSize);
    const std::int64_t left = count - k * kLegacyEntriesPerBlock;
    ParseLegacyDirectoryBlock(block.data(), static_cast<int>(std::min<std::int64_t>(left, kLegacyEntriesPerBlock)),
                              entries);
  }
  std::uint64_t available = static_cast<std::uint64_t>(fileSize - dataStart);
  for (const LegacyEntry& entry : entries) {
    if (entry.size > available || Padded(entry.size) > available) return false;
    available -= Padded(entry.size);
  }
  return true;
}

// Asks or applies the overwrite mode for an existing output file; true when it is to be written.
bool DecideToWrite(const std::string& path, int& overwriteMode, const OverwriteQuestion& askOverwrite) {
  if (overwriteMode == kOverwriteAll || !platform::Exists(path)) return true;
  if (overwriteMode == kOverwriteNone) return false;
  switch (askOverwrite ? askOverwrite(path) : kAnswerYes) {
    case kAnswerYesToAll:
      overwriteMode = kOverwriteAll;
      return true;
    case kAnswerNo:
      return false;
    case kAnswerNoToAll:
      overwriteMode = kOverwriteNone;
      return false;
    default:
      return true;
  }
}

class Decoder {
 public:
  Decoder(NotificationTarget* target, std::uint64_t total) : target_(target), total_(total) {}

  // Reads, decrypts and (when `out` is open) writes one entry's data. Returns JN_SUCCEEDED, or
  // JN_FAILED on a short read, or JN_CANCELLED; `out` is reset when its write fails.
  std::int32_t StreamEntry(platform::File& container, AesContext& context, Block& block, std::uint64_t size,
                           std::unique_ptr<platform::File>& out) {
    std::uint64_t remaining = size;
    while (remaining > 0) {
      const std::size_t keep = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, kLegacyBlockSize));
      const std::size_t chunk = static_cast<std::size_t>(Padded(keep));
      if (!ReadExactly(container, block.data(), chunk)) return JN_FAILED;
      AesCtrApply(context, block.data(), block.data(), static_cast<std::int32_t>(chunk));
      if (out && !out->Write(block.data(), keep)) out.reset();
      remaining -= keep;
      handled_ += chunk;
      PostProgress();
      if (TakeCancelRequest()) return JN_CANCELLED;
    }
    return JN_SUCCEEDED;
  }

 private:
  void PostProgress() {
    if (total_ == 0) return;
    // A damaged total must not push the bar past its end.
    const std::int64_t percent = static_cast<std::int64_t>(std::min<std::uint64_t>(handled_ * 100 / total_, 100));
    if (percent == lastPercent_) return;
    lastPercent_ = percent;
    Notify(target_, JN_PROGRESS, percent);
  }

  NotificationTarget* target_;
  std::uint64_t total_;
  std::uint64_t handled_ = 0;
  std::int64_t lastPercent_ = -1;
};

}  // namespace

LegacyDecodeResult DecodeLegacyContainer(const std::string& containerPath, const std::string& outputFolder,
                                         const std::string& password, int& overwriteMode,
                                         const OverwriteQuestion& askOverwrite, NotificationTarget* target) {
  LegacyDecodeResult result;
  auto finish = [&](std::int32_t code) {
    result.code = code;
    Notify(target, code, 0);
    return result;
  };

  std::unique_ptr<platform::File> container = platform::Fs().OpenForRead(containerPath);
  if (!container) return finish(JN_FAILED);
  const KeyAndIv keys = DeriveLegacyKeyAndIv(password);
  AesContext context;
  AesInit(context, keys.key.data(), keys.iv.data());

  const std::int64_t fileSize = container->Size();
  if (fileSize < kLegacyDirectoryOffset) return finish(JN_FAILED);
  std::uint8_t marker[kLegacyHeaderOffset];
  if (!ReadExactly(*container, marker, sizeof marker) || !IsLegacyMarker(marker)) return finish(JN_FAILED);

  Block block;
  if (!ReadExactly(*container, block.data(), block.size())) return finish(JN_FAILED);
  AesCtrApply(context, block.data(), block.data(), kLegacyBlockSize);
  LegacyHeader header;
  if (!ParseLegacyHeader(block.data(), &header)) return finish(JN_WRONG_PASSWORD);

  std::vector<LegacyEntry> entries;
  if (!ReadDirectory(*container, fileSize, header.count, context, block, entries)) return finish(JN_FAILED);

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
    if (!platform::IsDirectory(path)) platform::Fs().CreateDirectory(path);
  }

  Decoder decoder(target, header.total);
  for (std::size_t j = 0; j < entries.size(); ++j) {
    const std::optional<std::string>& relative = relativePaths[j];
    const std::string shownName = relative ? *relative : entries[j].name;
    const std::string path = platform::JoinPath(outputFolder, shownName);

    std::unique_ptr<platform::File> out;
    const bool attempt = !relative || DecideToWrite(path, overwriteMode, askOverwrite);
    if (attempt) {
      // Never truncate the container being read.
      if (relative && !platform::IsSameFile(path, containerPath)) out = platform::Fs().Create(path);
      NotifyText(target, JN_LEGACY_WRITING, shownName);
    }
    const bool writing = out != nullptr;

    const std::int32_t streamed = decoder.StreamEntry(*container, context, block, entries[j].size, out);
    if (streamed != JN_SUCCEEDED) {
      if (out) out->Close();
      out.reset();
      if (writing) platform::Fs().Remove(path);
      return finish(streamed);
    }
    if (attempt && !(out && out->Close())) {
      out.reset();
      if (writing) platform::Fs().Remove(path);  // a part of the file is no file
      result.notCreated.push_back(path);
    }
  }
  return finish(JN_SUCCEEDED);
}

}  // namespace tvx
