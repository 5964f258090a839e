#include "engine/classic/encrypt.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include "engine/cipher/aes.h"
#include "engine/classic/compressed_entries.h"
#include "engine/classic/format.h"
#include "engine/classic/entry_data.h"
#include "engine/classic/field_fit.h"
#include "engine/cipher/key_derivation.h"
#include "engine/output/lock.h"
#include "engine/progress_counter.h"
#include "engine/output/temporary_output.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/unnamed_file.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

// The filler bytes after the marker carry nothing.
constexpr std::uint8_t kFiller = 0;

// Sizes this large do not fit the 16 decimal digits of a record.
bool FitsRecord(std::int64_t sourceSize, std::int64_t dataSize) {
  return sourceSize <= kMaxStoredNumber && StoredSizeFor(dataSize) <= kMaxStoredNumber;
}

}  // namespace

namespace {

// Both forms of the operation: into a file at `outputPath`, or, when `stream` is set, onto that
// stream (named `outputPath` in failures), which is written from start to end and never renamed.
Result Encrypt(const OperationContext& context, const std::vector<EncryptSource>& sources,
               const std::string& outputPath, CompressionMode compressionMode, const Password& password,
               platform::File* stream) {
  using enum ResultKind;
  if (sources.empty()) return Result::Failure(kCannotRead);
  platform::FileSystem& fs = context.fs;
  std::unique_ptr<platform::FileLock> lock;
  std::string finalPath = outputPath;
  if (!stream) {
    if (Result locked = LockExistingOutput(fs, outputPath, &finalPath, &lock); !locked.ok()) return locked;
  }

  const std::string sourceFolder = platform::FolderPart(sources.front().path);

  // First pass: sources that cannot be opened are left out; the others are measured. A plain
  // source written into a file is only looked at here and opened once, when it is packed: one
  // that cannot be opened then is left out too, and the header's count put right at the end. A
  // stream's header cannot be put right, and compressed sources are packed ahead by the workers:
  // those are opened here as well.
  struct Kept {
    std::size_t position;  // in the list the call received: the row the notifications name
    std::int64_t plannedSize;
    bool compressed;
  };
  std::vector<Kept> kept;
  ProgressCounter progress(context.progress, 0);
  // Creating the output would truncate a source that is the output before it is read.
  const std::optional<platform::FileInfo> existingOutput = stream ? std::nullopt : fs.Stat(outputPath);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& path = sources[i].path;
    const bool compressed =
        compressionMode == CompressionMode::kZip && !IsPrecompressedExtension(platform::LastComponent(path));
    std::optional<platform::FileInfo> info;
    if (stream || compressed) {
      if (auto file = fs.OpenForRead(path)) info = file->Info();
    } else if (info = fs.Stat(path); info && !info->is_regular) {
      info.reset();  // it would not open as a file
    }
    if (!info) continue;
    if (existingOutput && info->device == existingOutput->device && info->inode == existingOutput->inode) {
      return Result::Failure(kOutputIsInput, outputPath);
    }
    if (!FitsRecord(info->size, info->size)) return Result::Failure(kTooLarge, path);
    kept.push_back({i, info->size, compressed});
    progress.AdjustTotal(info->size);
  }
  // Compressed entries are packed ahead by workers from here on, in the order they are written.
  std::vector<CompressedEntries::Job> jobs;
  std::vector<std::optional<std::size_t>> jobOf(kept.size());
  for (std::size_t k = 0; k < kept.size(); ++k) {
    if (!kept[k].compressed) continue;
    jobOf[k] = jobs.size();
    jobs.push_back({sources[kept[k].position].path, kept[k].plannedSize});
  }

  const std::string sourceFolderField = FitPathField(sourceFolder, kTextFieldWidth);
  std::uint8_t header[kHeaderSize];
  if (!FormatContainerHeader(static_cast<std::int64_t>(kept.size()), sourceFolderField, header)) {
    return Result::Failure(kTooLarge);
  }
  const KeyAndIv keys = DeriveKeyAndIv(password.narrow());

  // An existing container at the output keeps its place until the new one is whole.
  TemporaryOutput written(fs, finalPath);
  // A compressed entry may be written back over its record once its size is known, which a
  // stream cannot do: such a container is put together in a file without a name (encrypted
  // bytes only, freed however the process ends) and then copied onto the stream.
  std::unique_ptr<platform::File> spool;
  if (stream && !jobs.empty()) {
    platform::Error why = platform::Error::kOk;
    spool = platform::CreateUnnamedFile(platform::TemporaryFolder(), &why);
    if (!spool) return Result::Failure(kCannotCreate, platform::TemporaryFolder(), why);
  } else if (!stream) {
    if (Result opened = written.Open(); !opened.ok()) return opened;
  }
  platform::File* output = spool ? spool.get() : stream ? stream : &written.file();
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, finalPath, output->LastError()); };
  platform::Error reason = platform::Error::kOk;
  std::uint8_t marker[kMarkerSize];
  MakeMarker(marker, kFiller, kFiller);
  EncipherHeader(keys, header);
  if (!output->Write(marker, sizeof marker) || !output->Write(header, sizeof header)) return writeFailed();

  CompressedEntries compressed(context, std::move(jobs));
  TransferBuffer transfer;
  std::int64_t packed = 0;
  for (std::size_t k = 0; k < kept.size(); ++k) {
    const Kept& entry = kept[k];
    const EncryptSource& source = sources[entry.position];
    if (jobOf[k]) {
      if (Result written = compressed.Write(*jobOf[k], entry.position, source, *output, finalPath, keys, progress);
          !written.ok()) {
        return written;
      }
      ++packed;
      continue;
    }
    // The one open of the source: its size comes from the open file, and its bytes are read
    // from it.
    auto data = fs.OpenForRead(source.path, &reason);
    const std::optional<platform::FileInfo> opened = data ? data->Info() : std::nullopt;
    if (!data && !stream) {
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
    if (!output->Write(block, sizeof block)) return writeFailed();

    // Exactly the measured bytes: a source that grows meanwhile adds nothing, one that shrinks
    // fails, so the record always agrees with the data behind it.
    progress.ForgetLastPosted();
    if (Result copied = EncryptEntryData(context, transfer, cipher, {*data, source.path}, source.path, record.dataSize,
                                         {*output, finalPath}, progress);
        !copied.ok()) {
      return copied;
    }
    ++packed;
  }
  // Sources left out while they were packed: the header counts only the entries written.
  if (packed != static_cast<std::int64_t>(kept.size())) {
    if (!FormatContainerHeader(packed, sourceFolderField, header)) return Result::Failure(kTooLarge);
    EncipherHeader(keys, header);
    if (!output->Seek(kMarkerSize, platform::SeekFrom::kBegin) || !output->Write(header, sizeof header) ||
        !output->Seek(0, platform::SeekFrom::kEnd)) {
      return writeFailed();
    }
  }

  if (spool) {
    const std::int64_t size = spool->Tell();
    if (size < 0 || !spool->Seek(0, platform::SeekFrom::kBegin)) {
      return Result::Failure(kCannotRead, platform::TemporaryFolder(), spool->LastError());
    }
    if (stream->CopyFrom(*spool, size) != size) return Result::Failure(kCannotWrite, outputPath, stream->LastError());
  }
  if (stream) {
    if (!stream->Flush()) return Result::Failure(kCannotWrite, outputPath, stream->LastError());
  } else if (Result committed =  // reported as made only once it is on the disk
                 written.Commit(AttributesFor(fs, finalPath), kContainerDurability);
             !committed.ok()) {
    return committed;
  }
  progress.Finish();
  return Result::Ok();
}

}  // namespace

Result EncryptFiles(const OperationContext& context, const std::vector<EncryptSource>& sources,
                    const std::string& outputPath, CompressionMode compressionMode,
                    const Password& password) {
  return Encrypt(context, sources, outputPath, compressionMode, password, nullptr);
}

Result EncryptFilesToStream(const OperationContext& context, const std::vector<EncryptSource>& sources,
                            platform::File& stream, const std::string& streamName, CompressionMode compressionMode,
                            const Password& password) {
  return Encrypt(context, sources, streamName, compressionMode, password, &stream);
}

}  // namespace tvx
