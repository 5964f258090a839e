#include "engine/classic/entry_writer.h"

#include <optional>

#include "engine/cipher/aes.h"
#include "engine/classic/compressed_entries.h"
#include "engine/classic/entry_data.h"
#include "engine/classic/field_fit.h"
#include "engine/classic/format.h"
#include "platform/path.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

// Sizes this large do not fit the 16 decimal digits of a record.
bool FitsRecord(std::int64_t sourceSize, std::int64_t dataSize) {
  return sourceSize <= kMaxStoredNumber && StoredSizeFor(dataSize) <= kMaxStoredNumber;
}

}  // namespace

bool IsCompressedEntry(const std::string& path, CompressionMode compressionMode) {
  return compressionMode == CompressionMode::kZip && !IsPrecompressedExtension(platform::LastComponent(path));
}

Result MeasureSources(const OperationContext& context, const std::vector<EncryptSource>& sources,
                      const std::string& container, ProgressCounter& progress, std::vector<MeasuredSource>* kept) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::int64_t size = -1;
    if (auto file = fs.OpenForRead(sources[i].path)) size = file->Size();
    if (size < 0) continue;
    // The container would change under its own reading: truncated by a new one, grown by an add.
    if (!container.empty() && platform::IsSameFile(fs, sources[i].path, container)) {
      return Result::Failure(kOutputIsInput, container);
    }
    if (!FitsRecord(size, size)) return Result::Failure(kTooLarge, sources[i].path);
    kept->push_back({i, size});
    progress.AdjustTotal(size);
  }
  return Result::Ok();
}

Result WriteEntries(const OperationContext& context, const std::vector<EncryptSource>& sources,
                    const std::vector<MeasuredSource>& kept, CompressionMode compressionMode, const KeyAndIv& keys,
                    platform::File& output, const std::string& outputPath, ProgressCounter& progress) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  // Compressed entries are packed ahead by workers from here on, in the order they are written.
  std::vector<CompressedEntries::Job> jobs;
  std::vector<std::optional<std::size_t>> jobOf(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::string& path = sources[kept[k].position].path;
    if (!IsCompressedEntry(path, compressionMode)) continue;
    jobOf[k] = jobs.size();
    jobs.push_back({path, kept[k].plannedSize});
  }
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outputPath, output.LastError()); };
  platform::Error reason = platform::Error::kOk;

  CompressedEntries compressed(context, std::move(jobs));
  TransferBuffer transfer;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const MeasuredSource& entry = kept[k];
    const EncryptSource& source = sources[entry.position];
    if (jobOf[k]) {
      if (Result written = compressed.Write(*jobOf[k], entry.position, source, output, outputPath, keys, progress);
          !written.ok()) {
        return written;
      }
      continue;
    }
    std::int64_t sourceSize = -1;
    if (auto file = fs.OpenForRead(source.path, &reason)) sourceSize = file->Size();
    if (sourceSize < 0) return Result::Failure(kCannotRead, source.path, reason);

    // Announced before a compressed file is packed, which takes as long as its encryption.
    context.progress.FileStarted(entry.position);
    EntryRecord record;
    const std::string name = platform::LastComponent(source.path);
    record.kind = EntryKind::kPlain;
    record.dataSize = sourceSize;
    if (!FitsRecord(sourceSize, record.dataSize)) return Result::Failure(kTooLarge, source.path);
    record.sourceSize = sourceSize;
    record.storedSize = StoredSizeFor(record.dataSize);
    record.timeStamp = source.timeStamp;
    record.name = FitNameField(name, kTextFieldWidth);
    record.path = FitPathField(source.path, kTextFieldWidth);
    progress.AdjustTotal(record.storedSize - entry.plannedSize);

    std::uint8_t block[kRecordSize];
    if (!FormatEntryRecord(record, block)) return Result::Failure(kTooLarge, source.path);
    AesContext cipher;
    EncipherRecord(keys, cipher, block);
    if (!output.Write(block, sizeof block)) return writeFailed();

    auto data = fs.OpenForRead(source.path, &reason);
    if (!data) return Result::Failure(kCannotRead, source.path, reason);

    // Exactly the measured bytes: a source that grows meanwhile adds nothing, one that shrinks
    // fails, so the record always agrees with the data behind it.
    progress.ForgetLastPosted();
    if (Result copied = EncryptEntryData(context, transfer, cipher, {*data, source.path}, source.path, record.dataSize,
                                         {output, outputPath}, progress);
        !copied.ok()) {
      return copied;
    }
  }
  return Result::Ok();
}

}  // namespace tvx
