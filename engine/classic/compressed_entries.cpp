#include "engine/classic/compressed_entries.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "engine/cipher/aes.h"
#include "engine/classic/format.h"
#include "engine/classic/entry_cipher_stream.h"
#include "engine/classic/field_fit.h"
#include "engine/packing_progress.h"
#include "platform/path.h"
#include "platform/processors.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

using enum ResultKind;

// How often a wait for a worker looks at the cancel token.
constexpr auto kCancelPoll = std::chrono::milliseconds(20);

// Memory a packed archive of a `size`-byte file may take: the file's bytes (incompressible data
// are stored), and the archive's frame of a few hundred bytes.
std::int64_t Reservation(std::int64_t size) { return size + 64 * 1024; }

std::optional<std::int64_t> ModificationTime(platform::FileSystem& fs, const std::string& path) {
  if (auto info = fs.Stat(path)) return info->modification_time;
  return std::nullopt;
}

Result FromOutcome(const ZipOutcome& outcome, const std::string& sourcePath, const std::string& outputPath) {
  switch (outcome.status) {
    case ZipStatus::kOk: return Result::Ok();
    case ZipStatus::kStopped: return Result::Failure(kCancelled);
    case ZipStatus::kSourceFailed: return Result::Failure(kCannotRead, sourcePath, outcome.reason);
    case ZipStatus::kSourceChanged: return Result::Failure(kSourceChanged, sourcePath);
    default: return Result::Failure(kCannotWrite, outputPath, outcome.reason);
  }
}

// Stops a worker's packing once the encryption is given up, or a cancel is asked for (which the
// writer acts on).
class StopFlag final : public ZipProgress {
 public:
  StopFlag(const std::atomic<bool>& stop, CancelToken cancel) : stop_(stop), cancel_(cancel) {}
  bool Advanced(std::int64_t) override { return !stop_.load(std::memory_order_relaxed) && !cancel_.Requested(); }

 private:
  const std::atomic<bool>& stop_;
  CancelToken cancel_;
};

// The record of a compressed entry of `source`, its sizes known.
std::optional<EntryRecord> RecordFor(const EncryptSource& source, std::int64_t sourceSize, std::int64_t archiveSize) {
  EntryRecord record;
  record.kind = EntryKind::kZipped;
  record.sourceSize = sourceSize;
  record.dataSize = archiveSize;
  record.storedSize = StoredSizeFor(archiveSize);
  record.timeStamp = source.timeStamp;
  record.name = FitNameField(platform::LastComponent(source.path), kTextFieldWidth);
  record.path = FitPathField(source.path, kTextFieldWidth);
  if (sourceSize > kMaxStoredNumber || record.storedSize > kMaxStoredNumber) return std::nullopt;
  return record;
}

// Pads the entry's data, whose archive `stream` holds, with zero bytes to its stored size.
bool Pad(EntryCipherStream& stream, const EntryRecord& record) {
  static constexpr std::uint8_t kZeros[16] = {};
  const std::size_t padding = static_cast<std::size_t>(record.storedSize - record.dataSize);
  return stream.Seek(record.dataSize, platform::SeekFrom::kBegin) && stream.Write(kZeros, padding);
}

}  // namespace

CompressedEntries::CompressedEntries(const OperationContext& context, std::vector<Job> jobs, unsigned workers)
    : context_(context), jobs_(std::move(jobs)), packed_(jobs_.size()) {
  const auto ahead = static_cast<std::size_t>(std::count_if(
      jobs_.begin(), jobs_.end(), [](const Job& job) { return job.plannedSize <= kLargestPackedAhead; }));
  if (workers == 0) workers = platform::UsableProcessors();
  workers = static_cast<unsigned>(std::min<std::size_t>(workers, ahead));
  for (unsigned i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { Work(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; with none, Await packs on the calling thread
    }
  }
}

CompressedEntries::~CompressedEntries() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    stop_.store(true);
  }
  changed_.notify_all();
  for (std::thread& worker : workers_) worker.join();
}

void CompressedEntries::Work() {
  StopFlag stopFlag(stop_, context_.cancel);
  std::unique_lock lock(mutex_);
  for (;;) {
    // Jobs are claimed strictly in order, each once its memory fits: the one the writer waits
    // for is always claimed before any after it, so waiting can never close a circle.
    while (nextJob_ < jobs_.size() && jobs_[nextJob_].plannedSize > kLargestPackedAhead) ++nextJob_;
    if (stopping_ || nextJob_ >= jobs_.size()) return;
    const std::size_t index = nextJob_;
    const std::int64_t reserve = Reservation(jobs_[index].plannedSize);
    if (inFlight_ > 0 && inFlight_ + reserve > kPackedBytesInFlight) {
      changed_.wait(lock);
      continue;
    }
    ++nextJob_;
    inFlight_ += reserve;
    lock.unlock();

    Packed packed;
    packed.reserved = reserve;
    platform::FileSystem& fs = context_.fs;
    const std::string& path = jobs_[index].path;
    platform::Error reason = platform::Error::kOk;
    auto source = fs.OpenForRead(path, &reason);
    const std::int64_t size = source ? source->Size() : -1;
    if (!source) {
      packed.failure = Result::Failure(kCannotRead, path, reason);
    } else if (size < 0) {
      packed.failure = Result::Failure(kCannotRead, path, source->LastError());
    } else if (Reservation(size) > reserve) {
      packed.streamInstead = true;  // it grew: the writer streams it
    } else {
      packed.sourceSize = size;
      packed.archive = std::make_unique<staging::MemoryByteStream>();
      packed.archive->Reserve(static_cast<std::size_t>(Reservation(size)));
      const ZipOutcome outcome =
          PackSingleItemArchive(*source, size, ModificationTime(fs, path), *packed.archive, &stopFlag);
      packed.failure = FromOutcome(outcome, path, {});
    }
    source.reset();

    lock.lock();
    packed.done = true;
    packed_[index] = std::move(packed);
    changed_.notify_all();
  }
}

Result CompressedEntries::Await(std::size_t index, Packed* packed) {
  std::unique_lock lock(mutex_);
  while (!packed_[index].done) {
    if (workers_.empty()) {
      // No worker: the job is claimed here and the writer streams it itself.
      packed_[index].streamInstead = true;
      packed_[index].done = true;
      if (nextJob_ <= index) nextJob_ = index + 1;
      break;
    }
    if (context_.cancel.Take()) return Result::Failure(kCancelled);
    changed_.wait_for(lock, kCancelPoll);
  }
  *packed = std::move(packed_[index]);
  packed_[index] = Packed{};
  // A worker that stopped for a cancel leaves acting on it, and clearing it, to the writer.
  if (packed->failure.kind() == kCancelled) context_.cancel.Take();
  return Result::Ok();
}

Result CompressedEntries::Write(std::size_t index, std::size_t position, const EncryptSource& source,
                                platform::File& output, const std::string& outputPath, const KeyAndIv& keys,
                                ProgressCounter& progress) {
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outputPath, output.LastError()); };
  // Announced before the file is packed, which takes as long as its encryption.
  context_.progress.FileStarted(position);
  progress.ForgetLastPosted();
  const Job& job = jobs_[index];
  const std::int64_t recordOffset = output.Tell();
  if (recordOffset < 0) return writeFailed();
  const std::int64_t dataStart = recordOffset + kRecordSize;

  Packed packed;
  packed.streamInstead = true;
  if (job.plannedSize <= kLargestPackedAhead) {
    if (Result awaited = Await(index, &packed); !awaited.ok()) return awaited;
  }
  // Released when this entry is written, whichever way.
  struct Release {
    CompressedEntries& self;
    std::int64_t bytes;
    ~Release() {
      if (bytes == 0) return;
      {
        std::lock_guard lock(self.mutex_);
        self.inFlight_ -= bytes;
      }
      self.changed_.notify_all();
    }
  } release{*this, packed.reserved};

  std::uint8_t block[kRecordSize];
  AesContext cipher;
  if (!packed.streamInstead) {
    if (!packed.failure.ok()) return packed.failure;
    const std::int64_t archiveSize = static_cast<std::int64_t>(packed.archive->bytes().size());
    const std::optional<EntryRecord> record = RecordFor(source, packed.sourceSize, archiveSize);
    if (!record || !FormatEntryRecord(*record, block)) return Result::Failure(kTooLarge, source.path);
    EncipherRecord(keys, cipher, block);
    if (!output.Write(block, sizeof block)) return writeFailed();
    EntryCipherStream stream(output, keys, dataStart, 0);
    if (!stream.Write(packed.archive->bytes().data(), packed.archive->bytes().size()) || !Pad(stream, *record)) {
      return Result::Failure(kCannotWrite, outputPath, stream.LastError());
    }
    progress.AdjustTotal(packed.sourceSize - job.plannedSize);
    progress.Count(packed.sourceSize);
    progress.PostIfChanged();
    if (context_.cancel.Take()) return Result::Failure(kCancelled);
    return Result::Ok();
  }

  // Streamed: a placeholder record, the archive behind it, then the record over the placeholder.
  platform::FileSystem& fs = context_.fs;
  platform::Error reason = platform::Error::kOk;
  auto file = fs.OpenForRead(source.path, &reason);
  if (!file) return Result::Failure(kCannotRead, source.path, reason);
  const std::int64_t sourceSize = file->Size();
  if (sourceSize < 0) return Result::Failure(kCannotRead, source.path, file->LastError());
  if (sourceSize > kMaxStoredNumber) return Result::Failure(kTooLarge, source.path);
  progress.AdjustTotal(sourceSize - job.plannedSize);
  std::memset(block, 0, sizeof block);
  if (!output.Write(block, sizeof block)) return writeFailed();
  EntryCipherStream stream(output, keys, dataStart, 0);
  PackingProgress reporter(progress, context_.cancel);
  const ZipOutcome outcome =
      PackSingleItemArchive(*file, sourceSize, ModificationTime(fs, source.path), stream, &reporter,
                            platform::UsableProcessors());
  if (Result packedResult = FromOutcome(outcome, source.path, outputPath); !packedResult.ok()) return packedResult;
  file.reset();
  const std::optional<EntryRecord> record = RecordFor(source, sourceSize, stream.size());
  if (!record || !FormatEntryRecord(*record, block)) return Result::Failure(kTooLarge, source.path);
  if (!Pad(stream, *record)) return Result::Failure(kCannotWrite, outputPath, stream.LastError());
  EncipherRecord(keys, cipher, block);
  if (!output.Seek(recordOffset, platform::SeekFrom::kBegin) || !output.Write(block, sizeof block) ||
      !output.Seek(dataStart + record->storedSize, platform::SeekFrom::kBegin)) {
    return writeFailed();
  }
  return Result::Ok();
}

}  // namespace tvx
