#include "engine/classic/entry_writer.h"

#include <optional>

#include "engine/cipher/aes.h"
#include "engine/classic/compressed_entries.h"
#include "engine/classic/entry_data.h"
#include "engine/classic/field_fit.h"
#include "engine/classic/format.h"
#include "engine/output/write_behind.h"
#include "engine/source_read_ahead.h"
#include "platform/path.h"
#include "platform/processors.h"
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
                      const std::string& container, CompressionMode compressionMode, bool openWhenPacked,
                      ProgressCounter& progress, std::vector<MeasuredSource>* kept) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  // The container would change under its own reading: truncated by a new one, grown by an add.
  const std::optional<platform::FileInfo> existing = container.empty() ? std::nullopt : fs.Stat(container);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& path = sources[i].path;
    std::optional<platform::FileInfo> info;
    if (!openWhenPacked || IsCompressedEntry(path, compressionMode)) {
      if (auto file = fs.OpenForRead(path)) info = file->Info();
    } else if (info = LookAt(fs, sources[i]); info && !info->is_regular) {
      info.reset();  // it would not open as a file
    }
    if (!info) continue;
    if (existing && info->device == existing->device && info->inode == existing->inode) {
      return Result::Failure(kOutputIsInput, container);
    }
    if (!FitsRecord(info->size, info->size)) return Result::Failure(kTooLarge, path);
    kept->push_back({i, info->size});
    progress.AdjustTotal(info->size);
  }
  return Result::Ok();
}

Result WriteEntries(const OperationContext& context, const std::vector<EncryptSource>& sources,
                    const std::vector<MeasuredSource>& kept, CompressionMode compressionMode, bool openWhenPacked,
                    const KeyAndIv& keys, platform::File& output, const std::string& outputPath,
                    ProgressCounter& progress, std::int64_t* packed) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  // Compressed entries are packed ahead by workers from here on, in the order they are written.
  std::vector<CompressedEntries::Job> jobs;
  std::vector<std::optional<std::size_t>> jobOf(kept.size());
  std::vector<const std::string*> plainPaths;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const std::string& path = sources[kept[k].position].path;
    if (!IsCompressedEntry(path, compressionMode)) {
      plainPaths.push_back(&path);
      continue;
    }
    jobOf[k] = jobs.size();
    jobs.push_back({path, kept[k].plannedSize});
  }
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outputPath, output.LastError()); };
  platform::Error reason = platform::Error::kOk;

  CompressedEntries compressed(context, std::move(jobs));
  // The other sources are read a few ahead where they are small, in the order they are written.
  SourceReadAhead readAhead(fs, std::move(plainPaths));
  std::size_t plainTaken = 0;
  // The sources read ahead are small, so their writing costs about as much as their encryption:
  // where a processor is left for it, it is done on a thread of its own. The other entries are
  // written straight, once what went before is written.
  std::unique_ptr<WriteBehindFile> behind =
      readAhead.ReadsAhead() && platform::UsableProcessors() >= 3 ? WriteBehindFile::Start(output) : nullptr;
  auto writtenBehind = [&] { return !behind || behind->Flush(); };
  TransferBuffer transfer;
  *packed = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const MeasuredSource& entry = kept[k];
    const EncryptSource& source = sources[entry.position];
    if (jobOf[k]) {
      if (!writtenBehind()) return writeFailed();
      if (Result written = compressed.Write(*jobOf[k], entry.position, source, output, outputPath, keys, progress);
          !written.ok()) {
        return written;
      }
      ++*packed;
      continue;
    }
    // The one open of the source (read ahead, or here): its size comes from the open file, and
    // its bytes are read from it.
    std::unique_ptr<platform::File> data = readAhead.Take(plainTaken++);
    platform::File* target = data && behind ? behind.get() : &output;
    if (target == &output && !writtenBehind()) return writeFailed();
    if (!data) data = fs.OpenForRead(source.path, &reason);
    const std::optional<platform::FileInfo> opened = data ? data->Info() : std::nullopt;
    if (!data && openWhenPacked) {
      progress.AdjustTotal(-entry.plannedSize);
      continue;  // left out, as in the first pass
    }
    if (!opened) return Result::Failure(kCannotRead, source.path, data ? data->LastError() : reason);
    const std::int64_t sourceSize = opened->size;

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
    if (!target->Write(block, sizeof block)) return writeFailed();

    // Exactly the measured bytes: a source that grows meanwhile adds nothing, one that shrinks
    // fails, so the record always agrees with the data behind it.
    progress.ForgetLastPosted();
    if (Result copied = EncryptEntryData(context, transfer, cipher, {*data, source.path}, source.path, record.dataSize,
                                         {*target, outputPath}, progress);
        !copied.ok()) {
      return copied;
    }
    ++*packed;
  }
  if (!writtenBehind()) return writeFailed();
  return Result::Ok();
}

}  // namespace tvx
