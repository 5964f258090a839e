#include "engine/classic/delete.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/output/container_rewrite.h"
#include "engine/progress_counter.h"

namespace tvx {
namespace {

// Kept data is copied unchanged, so it needs no 4096-byte chunks: it moves in large blocks, which
// the real file system copies inside the kernel, one pass and no copy through this process.
// Progress is posted after each block.
constexpr std::int64_t kCopyBlock = 8 * 1024 * 1024;

// What a failure of the shrinking copy concerns: the container read or the new one written.
struct CopyFiles {
  const std::string& containerPath;
  platform::File& out;
  const std::string& outPath;
};

// Copies `size` bytes unchanged, polling for a cancel after every block.
Result CopyBytes(const OperationContext& context, OpenedContainer& container, const CopyFiles& files,
                 std::int64_t size, ProgressCounter& progress) {
  using enum ResultKind;
  while (size > 0) {
    const std::int64_t n = std::min(size, kCopyBlock);
    const std::int64_t copied = files.out.CopyFrom(*container.file, n);
    if (copied < 0) return Result::Failure(kCannotWrite, files.outPath, files.out.LastError());
    if (copied != n) return Result::Failure(kDamaged, files.containerPath);
    size -= n;
    progress.Count(n);
    progress.PostIfChanged();
    if (context.cancel.Take()) return Result::Failure(kCancelled);
  }
  return Result::Ok();
}

// Writes the kept entries of `container` into `files.out` behind a header with the new count.
Result WriteShrunk(const OperationContext& context, OpenedContainer& container, const Selection& removed,
                   std::int32_t removedCount, const CopyFiles& files, ProgressCounter& progress) {
  using enum ResultKind;
  platform::File& out = files.out;
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, files.outPath, out.LastError()); };
  const std::int64_t newCount = container.count - static_cast<std::int64_t>(removedCount);
  // Only the count changes; the source folder field and the padding stay byte for byte.
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, container.header, sizeof header);
  auto digits = FormatText("%.20lld", static_cast<long long>(newCount));
  if (!digits || digits->size() != 20) return Result::Failure(kDamaged, files.containerPath);
  std::memcpy(header + kHeaderMagicSize, digits->data(), digits->size());
  EncipherHeader(container.keys, header);
  if (!out.Write(container.marker, kMarkerSize) || !out.Write(header, sizeof header)) return writeFailed();
  progress.Count(kHeaderSize);

  for (std::int32_t i = 0; i < container.count; ++i) {
    std::uint8_t sealed[kRecordSize];
    if (!platform::ReadExactly(*container.file, sealed, sizeof sealed)) return Result::Failure(kDamaged, files.containerPath);
    std::uint8_t plain[kRecordSize];
    std::memcpy(plain, sealed, sizeof plain);
    AesContext cipher;
    EncipherRecord(container.keys, cipher, plain);
    const EntryRecord record = ParseEntryRecord(plain);
    if (!HasSoundSizes(record)) return Result::Failure(kDamaged, files.containerPath);
    if (removed.Contains(i)) {
      if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) {
        return Result::Failure(kDamaged, files.containerPath);
      }
      progress.AdjustTotal(-(kRecordSize + record.storedSize));
      continue;
    }
    if (record.storedSize > BytesLeft(container)) return Result::Failure(kDamaged, files.containerPath);
    if (!out.Write(sealed, sizeof sealed)) return writeFailed();
    progress.Count(kRecordSize);
    if (Result copied = CopyBytes(context, container, files, record.storedSize, progress); !copied.ok()) return copied;
  }
  return Result::Ok();
}

}  // namespace

Result DeleteClassic(const OperationContext& context, OpenedContainer& container, const std::string& target,
                     const Selection& removed, DeletedCounts* counts) {
  using enum ResultKind;
  if (removed.none()) return Result::Ok();
  // A position that is not there would make the new count disagree with the entries.
  if (!removed.FitsCount(container.count)) return Result::Failure(kNoSuchEntry, target);
  if (Result rewound = RewindClassic(container, target); !rewound.ok()) return rewound;
  const std::int32_t removedCount = removed.CountIn(container.count);

  ProgressCounter progress(context.progress, container.size);
  Result rewritten = RewriteContainer(context.fs, target, [&](platform::File& out, const std::string& newPath) {
    return WriteShrunk(context, container, removed, removedCount, {target, out, newPath}, progress);
  });
  if (!rewritten.ok()) return rewritten;

  progress.Finish();
  if (counts) *counts = {removedCount, container.count - removedCount};
  return Result::Ok();
}

}  // namespace tvx
