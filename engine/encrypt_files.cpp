#include "engine/encrypt_files.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "engine/aes.h"
#include "engine/cancel_flag.h"
#include "engine/container_format.h"
#include "engine/created_file.h"
#include "engine/field_fit.h"
#include "engine/key_derivation.h"
#include "engine/progress_counter.h"
#include "platform/file_system.h"
#include "platform/memory_reuse.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "staging/zip_staging.h"

namespace tvx {
namespace {

constexpr char kCreateFailed[] = "目标文件%s创建失败，加密失败！";
constexpr char kStagingFailed[] = "目录%s剩余磁盘空间不足，加密失败！";
constexpr char kWriteFailed[] = "目标文件%s写入失败，加密失败！";
constexpr char kSourceChanged[] = "文件%s在加密过程中被改动，加密失败！";
constexpr char kSourceTooLarge[] = "文件%s太大，加密失败！";
constexpr char kArchiveNotRemoved[] = "临时文件%s无法删除，加密失败！";
constexpr char kOutputIsSource[] = "目标文件%s是要加密的文件之一，加密失败！";

// The filler bytes after the marker carry nothing.
constexpr std::uint8_t kFiller = 0;
// A path quoted in a message is shortened so the message stays within the formatted-text limit.
constexpr std::size_t kMaxQuotedPath = 1024;

// The message in narrow text, like every string the engine hands out.
std::string Message(const char* utf8Format, std::string_view narrowArgument) {
  std::string format = platform::Utf8ToNarrow(utf8Format).value_or(utf8Format);
  std::string argument = FitPathField(narrowArgument, kMaxQuotedPath);
  return FormatText(format.c_str(), argument.c_str()).value_or(format);
}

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

std::int32_t EncryptFiles(const std::vector<EncryptSource>& sources, const std::string& outputPath,
                          std::int32_t compressionMode, const std::string& password,
                          NotificationTarget* target, std::string* message) {
  std::string unused;
  std::string& text = message ? *message : unused;
  text.clear();
  if (sources.empty()) return -1;
  // Staging allocates and frees the same memory for every file.
  platform::KeepFreedMemoryForReuse();
  auto fail = [&](const char* format, std::string_view argument) {
    if (format) text = Message(format, argument);
    Notify(target, JN_FAILED, 0);
    return -1;
  };

  const std::string sourceFolder = platform::FolderPart(sources.front().path);

  // First pass: sources that cannot be opened are left out; the others are measured.
  struct Kept {
    std::size_t position;  // in the list the call received: the row the notifications name
    std::int64_t plannedSize;
  };
  std::vector<Kept> kept;
  ProgressCounter progress(target, 0);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    std::int64_t size = -1;
    if (auto file = platform::Fs().OpenForRead(sources[i].path)) size = file->Size();
    if (size < 0) continue;
    // Creating the output would truncate this source before it is read.
    if (platform::IsSameFile(sources[i].path, outputPath)) return fail(kOutputIsSource, outputPath);
    if (!FitsRecord(size, size)) return fail(kSourceTooLarge, sources[i].path);
    kept.push_back({i, size});
    progress.AdjustTotal(size);
  }

  std::uint8_t header[kHeaderSize];
  if (!FormatContainerHeader(static_cast<std::int64_t>(kept.size()), FitPathField(sourceFolder, kTextFieldWidth),
                             header)) {
    return fail(nullptr, {});
  }
  const KeyAndIv keys = DeriveKeyAndIv(password);

  auto output = platform::Fs().Create(outputPath);
  if (!output) {
    text = Message(kCreateFailed, outputPath);
    Notify(target, JN_FAILED, 0);
    return -2;
  }
  std::uint8_t marker[kMarkerSize];
  MakeMarker(marker, kFiller, kFiller);
  SealHeader(keys, header);
  if (!output->Write(marker, sizeof marker) || !output->Write(header, sizeof header)) {
    return fail(kWriteFailed, outputPath);
  }

  std::uint8_t buffer[kChunkSize];
  for (const Kept& entry : kept) {
    const EncryptSource& source = sources[entry.position];
    std::int64_t sourceSize = -1;
    if (auto file = platform::Fs().OpenForRead(source.path)) sourceSize = file->Size();
    if (sourceSize < 0) return fail(nullptr, {});

    EntryRecord record;
    const std::string name = platform::LastComponent(source.path);
    std::string dataPath = source.path;
    CreatedFile archive;
    if (compressionMode == 2 && !IsPrecompressedExtension(name)) {
      std::string archivePath = platform::JoinPath(sourceFolder, std::to_string(TempNumber()) + ".zip");
      std::int64_t archiveSize = 0;
      std::string written;
      if (!StageFileAsZip(source.path, archivePath, &sourceSize, &archiveSize, &written)) {
        return fail(kStagingFailed, sourceFolder);
      }
      archive.Reset(written);
      dataPath = written;
      record.kind = 1;
      record.dataSize = archiveSize;
    } else {
      record.kind = 0;
      record.dataSize = sourceSize;
    }
    if (!FitsRecord(sourceSize, record.dataSize)) return fail(kSourceTooLarge, source.path);
    record.sourceSize = sourceSize;
    record.storedSize = StoredSizeFor(record.dataSize);
    record.timeStamp = source.timeStamp;
    record.name = FitNameField(name, kTextFieldWidth);
    record.path = FitPathField(source.path, kTextFieldWidth);
    progress.AdjustTotal(record.storedSize - entry.plannedSize);

    std::uint8_t block[kRecordSize];
    if (!FormatEntryRecord(record, block)) return fail(nullptr, {});
    AesContext context;
    SealRecord(keys, context, block);
    if (!output->Write(block, sizeof block)) return fail(kWriteFailed, outputPath);

    auto data = platform::Fs().OpenForRead(dataPath);
    if (!data) return fail(nullptr, {});
    Notify(target, JN_ENCRYPTING, static_cast<std::int64_t>(entry.position));

    // Exactly the measured bytes: a source that grows meanwhile adds nothing, one that shrinks
    // fails, so the record always agrees with the data behind it.
    progress.ForgetLastPosted();
    std::int64_t remaining = record.dataSize;
    while (remaining > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(remaining, kChunkSize));
      if (data->Read(buffer, want) != static_cast<std::int64_t>(want)) return fail(kSourceChanged, source.path);
      const std::size_t padded = (want + 15) / 16 * 16;
      std::memset(buffer + want, 0, padded - want);
      AesCtrApply(context, buffer, buffer, static_cast<std::int32_t>(padded));
      if (!output->Write(buffer, padded)) return fail(kWriteFailed, outputPath);
      remaining -= static_cast<std::int64_t>(want);
      progress.Count(static_cast<std::int64_t>(padded));
      progress.PostIfChanged();
      if (TakeCancelRequest()) {
        data.reset();
        output.reset();
        platform::Fs().Remove(outputPath);
        archive.Remove();
        Notify(target, JN_CANCELLED, 0);
        return -1;
      }
    }
    data.reset();
    // A staged archive is a plain copy of the file: one that cannot be removed fails the job.
    const std::string staged = archive.path();
    if (!archive.Remove()) return fail(kArchiveNotRemoved, staged);
  }

  if (!output->Close()) return fail(kWriteFailed, outputPath);
  progress.Finish();
  Notify(target, JN_SUCCEEDED, 0);
  return 0;
}

}  // namespace tvx
