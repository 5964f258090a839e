#include "engine/classic/encrypt.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "engine/cipher/key_derivation.h"
#include "engine/classic/entry_writer.h"
#include "engine/classic/field_fit.h"
#include "engine/classic/format.h"
#include "engine/output/lock.h"
#include "engine/output/temporary_output.h"
#include "engine/progress_counter.h"
#include "platform/file_system.h"
#include "platform/path.h"
#include "platform/unnamed_file.h"

namespace tvx {
namespace {

// The filler bytes after the marker carry nothing.
constexpr std::uint8_t kFiller = 0;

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
  // stream's header cannot be put right: its sources are opened here as well.
  const bool openWhenPacked = !stream;
  std::vector<MeasuredSource> kept;
  ProgressCounter progress(context.progress, 0);
  if (Result measured = MeasureSources(context, sources, stream ? std::string() : outputPath, compressionMode,
                                       openWhenPacked, progress, &kept);
      !measured.ok()) {
    return measured;
  }
  const bool compresses = std::any_of(kept.begin(), kept.end(), [&](const MeasuredSource& entry) {
    return IsCompressedEntry(sources[entry.position].path, compressionMode);
  });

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
  if (stream && compresses) {
    platform::Error why = platform::Error::kOk;
    spool = platform::CreateUnnamedFile(platform::TemporaryFolder(), &why);
    if (!spool) return Result::Failure(kCannotCreate, platform::TemporaryFolder(), why);
  } else if (!stream) {
    if (Result opened = written.Open(); !opened.ok()) return opened;
  }
  platform::File* output = spool ? spool.get() : stream ? stream : &written.file();
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, finalPath, output->LastError()); };
  std::uint8_t marker[kMarkerSize];
  MakeMarker(marker, kFiller, kFiller);
  EncipherHeader(keys, header);
  if (!output->Write(marker, sizeof marker) || !output->Write(header, sizeof header)) return writeFailed();

  std::int64_t packed = 0;
  if (Result written = WriteEntries(context, sources, kept, compressionMode, openWhenPacked, keys, *output, finalPath,
                                    progress, &packed);
      !written.ok()) {
    return written;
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
