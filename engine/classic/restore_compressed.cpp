#include "engine/classic/restore_compressed.h"

#include <memory>

#include "engine/classic/entry_cipher_stream.h"
#include "engine/output/publish_batch.h"
#include "engine/output/temporary_output.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

using enum ResultKind;

// Archives up to this size are deciphered into memory in one pass before they are unpacked: the
// zip reader seeks back and forth (to the central directory, back to the item), and every seek
// of the container's large read buffer would read it anew.
constexpr std::int64_t kArchiveInMemory = 8 << 20;
constexpr std::size_t kLoadBlock = 64 * 1024;

// Counts the archive's bytes as unpacking reaches them, and stops on a cancel.
class UnpackProgress final : public ZipProgress {
 public:
  UnpackProgress(const EntryCipherStream& archive, ProgressCounter& progress, CancelToken cancel)
      : archive_(archive), progress_(progress), cancel_(cancel) {}
  bool Advanced(std::int64_t) override {
    CountUpTo(archive_.furthestRead());
    progress_.PostIfChanged();
    return !cancel_.Take();
  }
  void CountUpTo(std::int64_t bytes) {
    if (bytes > counted_) progress_.Count(bytes - counted_);
    counted_ = std::max(counted_, bytes);
  }

 private:
  const EntryCipherStream& archive_;
  ProgressCounter& progress_;
  CancelToken cancel_;
  std::int64_t counted_ = 0;
};

}  // namespace

Result RestoreCompressed(const OperationContext& context, OpenedContainer& container, const std::string& containerPath,
                         const EntryRecord& record, const std::string& outputPath, ProgressCounter& progress,
                         PublishBatch& replacing, bool* waiting) {
  *waiting = false;
  platform::File& file = *container.file;
  const std::int64_t dataStart = file.Tell();
  if (dataStart < 0) return Result::Failure(kCannotRead, containerPath, file.LastError());
  EntryCipherStream archive(file, container.keys, dataStart, record.dataSize);
  UnpackProgress reporter(archive, progress, context.cancel);

  staging::MemoryByteStream loaded;
  staging::ByteStream* source = &archive;
  if (record.dataSize <= kArchiveInMemory) {
    loaded.Reserve(static_cast<std::size_t>(record.dataSize));
    auto block = std::make_unique_for_overwrite<std::uint8_t[]>(kLoadBlock);
    for (std::int64_t got; (got = archive.Read(block.get(), kLoadBlock)) != 0;) {
      if (got < 0) return Result::Failure(kCannotRead, containerPath, archive.LastError());
      loaded.Write(block.get(), static_cast<std::size_t>(got));
    }
    loaded.Seek(0, platform::SeekFrom::kBegin);
    source = &loaded;
  }

  auto out = std::make_unique<TemporaryOutput>(context.fs, outputPath);
  if (Result opened = out->Open(); !opened.ok()) return opened;
  UnpackedItem item;
  const ZipOutcome outcome = UnpackFirstItem(*source, out->file(), record.sourceSize, &reporter, &item);
  switch (outcome.status) {
    case ZipStatus::kOk:
      // The archive agreed with itself; the record must agree with it too.
      if (item.size != record.sourceSize) return Result::Failure(kDamaged, outputPath);
      break;
    case ZipStatus::kStopped: return Result::Failure(kCancelled);
    case ZipStatus::kOutputFailed: return Result::Failure(kCannotWrite, outputPath, outcome.reason);
    case ZipStatus::kStreamFailed:
      // A read of the container failed; without a reason the archive asked for bytes it lacks.
      if (outcome.reason != platform::Error::kOk) return Result::Failure(kCannotRead, containerPath, outcome.reason);
      return Result::Failure(kDamaged, outputPath);
    default: return Result::Failure(kDamaged, outputPath);
  }
  // The restored file carries its source's time, as the archive recorded it; set once no more
  // data will reach the file.
  KeptAttributes attributes = NewFileAttributes();
  if (item.itemTime >= 0) attributes.modified = item.itemTime;
  *waiting = out->replaces();
  if (Result named = *waiting ? replacing.Add(std::move(out), attributes) : out->Commit(attributes); !named.ok()) {
    return named;
  }
  reporter.CountUpTo(record.storedSize);
  progress.PostIfChanged();
  if (!file.Seek(dataStart + record.storedSize, platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, containerPath, file.LastError());
  }
  return Result::Ok();
}

}  // namespace tvx
