#include "engine/restore_compressed.h"

#include "engine/entry_cipher_stream.h"
#include "engine/temporary_output.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

using enum ResultKind;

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
                         const EntryRecord& record, const std::string& outputPath, ProgressCounter& progress) {
  platform::File& file = *container.file;
  const std::int64_t dataStart = file.Tell();
  if (dataStart < 0) return Result::Failure(kCannotRead, containerPath, file.LastError());
  EntryCipherStream archive(file, container.keys, dataStart, record.dataSize);
  UnpackProgress reporter(archive, progress, context.cancel);

  TemporaryOutput out(context.fs, outputPath);
  if (Result opened = out.Open(); !opened.ok()) return opened;
  UnpackedItem item;
  const ZipOutcome outcome = UnpackFirstItem(archive, out.file(), record.sourceSize, &reporter, &item);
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
  if (!out.file().Flush()) return Result::Failure(kCannotWrite, outputPath, out.file().LastError());
  if (item.itemTime >= 0) {
    if (const platform::Error why = context.fs.SetTimes(out.temporaryPath(), item.itemTime); why != platform::Error::kOk) {
      return Result::Failure(kCannotWrite, outputPath, why);
    }
  }
  if (Result committed = out.Commit(NewFileAttributes()); !committed.ok()) return committed;
  reporter.CountUpTo(record.storedSize);
  progress.PostIfChanged();
  if (!file.Seek(dataStart + record.storedSize, platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, containerPath, file.LastError());
  }
  return Result::Ok();
}

}  // namespace tvx
