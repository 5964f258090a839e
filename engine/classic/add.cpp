#include "engine/classic/add.h"

#include <cstring>
#include <limits>
#include <memory>
#include <utility>

#include "engine/classic/entry_writer.h"
#include "engine/classic/format.h"
#include "engine/output/in_place_append.h"
#include "engine/progress_counter.h"

namespace tvx {
namespace {

// Where the entry count lies: the 20 digits after the header's magic. Only these bytes of the
// header change in an add (the header is enciphered as a stream of its own, so the other bytes
// keep their ciphertext), and they share one sector of the disk.
constexpr std::int64_t kCountOffset = kMarkerSize + kHeaderMagicSize;
constexpr std::size_t kCountDigits = 20;

// The end of the last entry: the records walked from the first, each entry's data passed over.
Result EndOfEntries(OpenedContainer& container, const std::string& target, std::int64_t* end) {
  if (Result rewound = RewindClassic(container, target); !rewound.ok()) return rewound;
  for (std::int32_t k = 0; k < container.count; ++k) {
    AesContext cipher;
    EntryRecord record;
    if (Result read = ReadSoundRecord(container, target, cipher, &record); !read.ok()) return read;
    // Appending behind an entry cut short would put the new ones inside its data.
    if (record.storedSize > BytesLeft(container)) return Result::Failure(ResultKind::kDamaged, target);
    if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) {
      return Result::Failure(ResultKind::kDamaged, target);
    }
  }
  *end = container.file->Tell();
  return *end < kFirstRecordOffset ? Result::Failure(ResultKind::kCannotRead, target) : Result::Ok();
}

// Puts the digits of `count` into the decrypted `header`; false when they do not fit the field.
bool SetCount(std::uint8_t header[kHeaderSize], std::int64_t count) {
  auto digits = FormatText("%.20lld", static_cast<long long>(count));
  if (!digits || digits->size() != kCountDigits) return false;
  std::memcpy(header + kHeaderMagicSize, digits->data(), kCountDigits);
  return true;
}

// The count field of the decrypted `header` as the file holds it, enciphered.
void EncipheredCount(const KeyAndIv& keys, const std::uint8_t plain[kHeaderSize], std::uint8_t out[kCountDigits]) {
  std::uint8_t header[kHeaderSize];
  std::memcpy(header, plain, sizeof header);
  EncipherHeader(keys, header);
  std::memcpy(out, header + kHeaderMagicSize, kCountDigits);
}

}  // namespace

Result AddClassic(const OperationContext& context, OpenedContainer& container, const std::string& target,
                  const std::vector<EncryptSource>& sources, CompressionMode compressionMode, AddedCounts* counts) {
  using enum ResultKind;
  std::int64_t end = 0;
  if (Result walked = EndOfEntries(container, target, &end); !walked.ok()) return walked;

  ProgressCounter progress(context.progress, 0);
  std::vector<MeasuredSource> kept;
  // Each plain source is opened once, when it is packed; one that no longer opens then is left
  // out, and the count says only what was written.
  if (Result measured = MeasureSources(context, sources, target, compressionMode, true, progress, &kept);
      !measured.ok()) {
    return measured;
  }
  // The most the count can become, refused before anything is written.
  if (static_cast<std::int64_t>(container.count) + static_cast<std::int64_t>(kept.size()) >
      std::numeric_limits<std::int32_t>::max()) {
    return Result::Failure(kTooLarge, target);
  }
  if (kept.empty()) {
    if (counts) *counts = {0, container.count};
    return Result::Ok();
  }
  std::uint8_t oldCount[kCountDigits];
  EncipheredCount(container.keys, container.header, oldCount);

  std::unique_ptr<InPlaceAppend> append;
  if (Result opened = InPlaceAppend::Open(context.fs, target, end, &append); !opened.ok()) return opened;
  std::int64_t packed = 0;
  if (Result written = WriteEntries(context, sources, kept, compressionMode, true, container.keys, append->file(),
                                    target, progress, &packed);
      !written.ok()) {
    return append->Undo(written);
  }
  if (packed == 0) {
    (void)append->Undo(Result::Ok());
    if (counts) *counts = {0, container.count};
    return Result::Ok();
  }
  const std::int64_t newCount = static_cast<std::int64_t>(container.count) + packed;
  std::uint8_t grownHeader[kHeaderSize];
  std::memcpy(grownHeader, container.header, sizeof grownHeader);
  if (!SetCount(grownHeader, newCount)) return append->Undo(Result::Failure(kTooLarge, target));
  std::uint8_t grownCount[kCountDigits];
  EncipheredCount(container.keys, grownHeader, grownCount);
  const std::int64_t newSize = append->file().Tell();
  if (newSize < 0) return append->Undo(append->WriteFailed());
  if (Result committed = append->Commit(kCountOffset, grownCount, oldCount); !committed.ok()) return committed;

  // The handle reads on through the file it wrote, whose buffer holds what is on the disk now.
  container.file = append->Release();
  container.size = newSize;
  container.count = static_cast<std::int32_t>(newCount);
  std::memcpy(container.header, grownHeader, sizeof grownHeader);
  progress.Finish();
  if (counts) *counts = {static_cast<std::int32_t>(packed), container.count};
  return Result::Ok();
}

}  // namespace tvx
