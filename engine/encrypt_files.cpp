#include "engine/encrypt_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <ctime>
#include <memory>
#include <utility>

#include "engine/aes.h"
#include "engine/container_format.h"
#include "engine/created_file.h"
#include "engine/entry_data.h"
#include "engine/field_fit.h"
#include "engine/key_derivation.h"
#include "engine/output_lock.h"
#include "engine/progress_counter.h"
#include "engine/temporary_output.h"
#include "platform/file_system.h"
#include "platform/memory_reuse.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "staging/zip_staging.h"

namespace tvx {
namespace {

// The filler bytes after the marker carry nothing.
constexpr std::uint8_t kFiller = 0;

// Sizes this large do not fit the 16 decimal digits of a record.
bool FitsRecord(std::int64_t sourceSize, std::int64_t dataSize) {
  return sourceSize <= kMaxStoredNumber && StoredSizeFor(dataSize) <= kMaxStoredNumber;
}

std::atomic<std::uint32_t> g_tempCounter{0};

}  // namespace

std::uint32_t TempNumber() {
  int seconds = -1;
  int minutes = -1;
  std::time_t now = std::time(nullptr);
  std::tm local;
  if (localtime_r(&now, &local)) {
    seconds = local.tm_sec;
    minutes = local.tm_min;
  }
  std::srand(static_cast<unsigned>(std::rand() + seconds * minutes + 435));
  std::uint32_t number = 0;
  std::uint32_t weight = 1;
  for (int k = 1; k <= 7; ++k, weight *= 10) number += static_cast<std::uint32_t>(std::rand() % 10) * weight;
  number += static_cast<std::uint32_t>(std::rand() % 9 + 1) * weight;
  std::uint32_t counter = g_tempCounter.load();
  while (!g_tempCounter.compare_exchange_weak(counter, counter >= 9999 ? 0 : counter + 1)) {
  }
  return number / 1000 * 1000 + counter;
}

Result EncryptFiles(const OperationContext& context, const std::vector<EncryptSource>& sources,
                    const std::string& outputPath, CompressionMode compressionMode,
                    const std::string& password) {
  using enum ResultKind;
  if (sources.empty()) return Result::Failure(kCannotRead);
  platform::FileSystem& fs = context.fs;
  std::string finalPath;
  std::unique_ptr<platform::FileLock> lock;
  if (Result locked = LockExistingOutput(fs, outputPath, &finalPath, &lock); !locked.ok()) return locked;
  // Staging allocates and frees the same memory for every file.
  platform::KeepFreedMemoryForReuse();

  const std::string sourceFolder = platform::FolderPart(sources.front().path);

  // First pass: sources that cannot be opened are left out; the others are measured.
  struct Kept {
    std::size_t position;  // in the list the call received: the row the notifications name
    std::int64_t plannedSize;
  };
  std::vector<Kept> kept;
  ProgressCounter progress(context.target, 0);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::int64_t size = -1;
    if (auto file = fs.OpenForRead(sources[i].path)) size = file->Size();
    if (size < 0) continue;
    // Creating the output would truncate this source before it is read.
    if (platform::IsSameFile(fs, sources[i].path, outputPath)) return Result::Failure(kOutputIsInput, outputPath);
    if (!FitsRecord(size, size)) return Result::Failure(kTooLarge, sources[i].path);
    kept.push_back({i, size});
    progress.AdjustTotal(size);
  }

  std::uint8_t header[kHeaderSize];
  if (!FormatContainerHeader(static_cast<std::int64_t>(kept.size()), FitPathField(sourceFolder, kTextFieldWidth),
                             header)) {
    return Result::Failure(kTooLarge);
  }
  const KeyAndIv keys = DeriveKeyAndIv(password);

  // An existing container at the output keeps its place until the new one is whole.
  TemporaryOutput written(fs, finalPath);
  if (Result opened = written.Open(); !opened.ok()) return opened;
  platform::File* output = &written.file();
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, finalPath, output->LastError()); };
  platform::Error reason = platform::Error::kOk;
  std::uint8_t marker[kMarkerSize];
  MakeMarker(marker, kFiller, kFiller);
  SealHeader(keys, header);
  if (!output->Write(marker, sizeof marker) || !output->Write(header, sizeof header)) return writeFailed();

  TransferBuffer transfer;
  for (const Kept& entry : kept) {
    const EncryptSource& source = sources[entry.position];
    std::int64_t sourceSize = -1;
    if (auto file = fs.OpenForRead(source.path, &reason)) sourceSize = file->Size();
    if (sourceSize < 0) return Result::Failure(kCannotRead, source.path, reason);

    // Announced before a compressed file is packed, which takes as long as its encryption.
    Notify(context.target, JN_ENCRYPTING, static_cast<std::int64_t>(entry.position));
    EntryRecord record;
    const std::string name = platform::LastComponent(source.path);
    std::string dataPath = source.path;
    CreatedFile archive(fs);
    if (compressionMode == CompressionMode::kZip && !IsPrecompressedExtension(name)) {
      std::string archivePath = platform::JoinPath(sourceFolder, std::to_string(TempNumber()) + ".zip");
      StagedArchive staged;
      if (!StageFileAsZip(fs, source.path, archivePath, &staged, &reason)) {
        return Result::Failure(kStagingFailed, sourceFolder, reason);
      }
      archive.Reset(staged.path);
      dataPath = staged.path;
      sourceSize = staged.sourceSize;
      record.kind = EntryKind::kZipped;
      record.dataSize = staged.archiveSize;
    } else {
      record.kind = EntryKind::kPlain;
      record.dataSize = sourceSize;
    }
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
    SealRecord(keys, cipher, block);
    if (!output->Write(block, sizeof block)) return writeFailed();

    auto data = fs.OpenForRead(dataPath, &reason);
    if (!data) return Result::Failure(kCannotRead, dataPath, reason);

    // Exactly the measured bytes: a source that grows meanwhile adds nothing, one that shrinks
    // fails, so the record always agrees with the data behind it.
    progress.ForgetLastPosted();
    if (Result copied = EncryptEntryData(context, transfer, cipher, {*data, dataPath}, source.path, record.dataSize,
                                         {*output, finalPath}, progress);
        !copied.ok()) {
      return copied;
    }
    data.reset();
    // A staged archive is a plain copy of the file: one that cannot be removed fails the job.
    const std::string staged = archive.path();
    if (const platform::Error removal = archive.Remove(); removal != platform::Error::kOk) {
      return Result::Failure(kCannotRemove, staged, removal);
    }
  }

  if (Result committed = written.Commit(AttributesFor(fs, finalPath)); !committed.ok()) return committed;
  progress.Finish();
  return Result::Ok();
}

}  // namespace tvx
