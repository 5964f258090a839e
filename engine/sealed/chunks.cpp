#include "engine/sealed/chunks.h"

#include <sodium.h>

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace tvx {
namespace {

// Each worker's share of a batch: 1 MiB of plaintext.
constexpr std::size_t kChunksPerWorker = kSealedIoBlock / kSealedChunk;

std::size_t BatchChunks(const WorkerPool* pool) { return (pool ? pool->size() : 1) * kChunksPerWorker; }

// What became of a chunk a worker read at its position: sealed or opened (and written), short or
// not authentic, or not read or not written for an error.
enum class ChunkOutcome : std::uint8_t { kDone, kRejected, kUnread, kUnwritten };

// Whether `file` reads at positions: asked with a read of nothing.
bool ReadsAtPositions(platform::File& file) {
  std::uint8_t none[1];
  platform::Error ignored = platform::Error::kIo;
  return file.ReadAt(none, 0, 0, &ignored) != platform::kCannotReadAt;
}

// Runs task(0..count-1) on the pool, or here when there is none.
void Run(WorkerPool* pool, std::size_t count, std::function<void(std::size_t)> task) {
  if (pool) {
    pool->Start(count, std::move(task));
  } else {
    for (std::size_t i = 0; i < count; ++i) task(i);
  }
}

void WaitFor(WorkerPool* pool) {
  if (pool) pool->Wait();
}

bool WriteBlocks(platform::File& out, const std::uint8_t* data, std::size_t size) {
  for (std::size_t done = 0; done < size;) {
    const std::size_t n = std::min(kSealedIoBlock, size - done);
    if (!out.WriteBlock(data + done, n)) return false;
    done += n;
  }
  return true;
}

// Reads exactly `size` bytes in blocks: the count read, short only at the end; -1 on an error.
std::int64_t ReadBlocks(platform::File& in, std::uint8_t* data, std::size_t size) {
  std::size_t done = 0;
  while (done < size) {
    const std::int64_t got = in.ReadBlock(data + done, std::min(kSealedIoBlock, size - done));
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<std::size_t>(got);
  }
  return static_cast<std::int64_t>(done);
}

// The sealed bytes of chunks `first` to first + count - 1.
std::size_t SealedBytes(const ChunkSpan& span, std::uint64_t first, std::size_t count) {
  std::size_t bytes = 0;
  for (std::size_t j = 0; j < count; ++j) bytes += SealedChunkSize(span.dataSize, first + j);
  return bytes;
}

// Starts opening the `count` chunks from `first` that `batch` holds sealed; flags[j] says
// whether chunk first + j authenticated, once the pool is waited for.
void StartOpening(WorkerPool* pool, const ChunkSpan& span, std::uint64_t first, std::size_t count, ChunkBatch& batch,
                  bool* flags) {
  const std::uint64_t lastChunk = ChunkCount(span.dataSize) - 1;
  ChunkBatch* into = &batch;
  const ChunkSpan* where = &span;
  Run(pool, count, [into, flags, first, where, lastChunk](std::size_t j) {
    const std::uint64_t index = first + j;
    const std::size_t size = SealedChunkSize(where->dataSize, index);
    flags[j] = OpenChunk(where->key, index, index == lastChunk, into->sealed() + j * kSealedChunkSealed, size,
                         into->plain() + j * kSealedChunk);
  });
}

// Runs one task at a time on a thread of its own, started with the first task and kept until the
// object goes. Start, Wait and busy are called by one thread, the owner's.
class SinkThread {
 public:
  SinkThread() = default;
  ~SinkThread() {
    if (!thread_.joinable()) return;
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    thread_.join();
  }
  SinkThread(const SinkThread&) = delete;
  SinkThread& operator=(const SinkThread&) = delete;

  // A task started and not yet waited for.
  bool busy() const { return busy_; }

  // Starts `task`; the one before must have been waited for. Where no thread can be started, the
  // task runs here.
  void Start(std::function<Result()> task) {
    busy_ = true;
    if (!thread_.joinable()) {
      try {
        thread_ = std::thread([this] { Loop(); });
      } catch (const std::system_error&) {
        result_ = task();
        done_ = true;
        return;
      }
    }
    {
      std::lock_guard lock(mutex_);
      task_ = std::move(task);
      done_ = false;
    }
    changed_.notify_all();
  }

  // The result of the task started last, once it has returned.
  Result Wait() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return done_; });
    busy_ = false;
    return std::move(result_);
  }

 private:
  void Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return stopping_ || task_; });
      if (!task_) return;
      std::function<Result()> task = std::move(task_);
      task_ = nullptr;
      lock.unlock();
      Result result = task();
      lock.lock();
      result_ = std::move(result);
      done_ = true;
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;  // a task came, one returned, or the thread is to go
  std::function<Result()> task_;
  Result result_;
  bool done_ = true;
  bool stopping_ = false;
  bool busy_ = false;
  std::thread thread_;
};

}  // namespace

ChunkBatch::ChunkBatch(std::size_t chunks)
    : chunks_(chunks), plain_(chunks * kSealedChunk), sealed_(chunks * kSealedChunkSealed) {}

ChunkBatch::~ChunkBatch() { sodium_memzero(plain_.data(), plain_.size()); }

void ChunkBatch::Reserve(std::size_t chunks) {
  if (chunks <= chunks_) return;
  std::vector<std::uint8_t> plain(chunks * kSealedChunk);
  if (!plain_.empty()) std::memcpy(plain.data(), plain_.data(), plain_.size());
  sodium_memzero(plain_.data(), plain_.size());
  plain_.swap(plain);
  sealed_.resize(chunks * kSealedChunkSealed);
  chunks_ = chunks;
}

std::size_t SealedChunkSize(std::uint64_t dataSize, std::uint64_t index) {
  const std::uint64_t last = ChunkCount(dataSize) - 1;
  if (index < last) return kSealedChunkSealed;
  return static_cast<std::size_t>(dataSize - last * kSealedChunk) + kAeadTagSize;
}

ChunkWriter::ChunkWriter(WorkerPool* pool, const ChunkKey& key, platform::File& out)
    : pool_(pool), key_(key), out_(out), batches_{ChunkBatch(0), ChunkBatch(0)} {}

ChunkWriter::~ChunkWriter() {
  // A batch still being sealed reads buffers that go with this object.
  WaitFor(pool_);
}

bool ChunkWriter::WriteFinished() {
  if (!inFlight_) return true;
  WaitFor(pool_);
  inFlight_ = false;
  if (failed_ || !WriteBlocks(out_, batches_[1 - filling_].sealed(), flightBytes_)) return !(failed_ = true);
  length_ += flightBytes_;
  return true;
}

bool ChunkWriter::Send(bool last) {
  // The batch sealed before goes out first: the file receives the batches in order.
  if (!WriteFinished()) return false;
  ChunkBatch& batch = batches_[filling_];
  const std::size_t size = fill_;
  const std::size_t chunks = last ? std::max<std::size_t>(1, (size + kSealedChunk - 1) / kSealedChunk)
                                  : size / kSealedChunk;
  batch.Reserve(chunks);
  const std::uint64_t first = nextChunk_;
  const ChunkKey* key = &key_;
  Run(pool_, chunks, [&batch, key, size, chunks, first, last](std::size_t j) {
    const std::size_t at = j * kSealedChunk;
    SealChunk(*key, first + j, last && j + 1 == chunks, batch.plain() + at, std::min(kSealedChunk, size - at),
              batch.sealed() + j * kSealedChunkSealed);
  });
  inFlight_ = true;
  flightBytes_ = size + chunks * kAeadTagSize;
  nextChunk_ += chunks;
  filling_ = 1 - filling_;
  fill_ = 0;
  return true;
}

bool ChunkWriter::Add(const std::uint8_t* data, std::size_t size) {
  const std::size_t most = BatchChunks(pool_);
  while (size > 0) {
    ChunkBatch& batch = batches_[filling_];
    if (fill_ == batch.capacity() * kSealedChunk) {
      if (batch.capacity() < most) {
        batch.Reserve(std::min(most, std::max<std::size_t>(1, 2 * batch.capacity())));
      } else if (!Send(false)) {
        return false;
      }
      continue;  // the batch now filling has room, or is grown first
    }
    const std::size_t room = batch.capacity() * kSealedChunk;
    const std::size_t take = std::min(size, room - fill_);
    std::memcpy(batch.plain() + fill_, data, take);
    fill_ += take;
    dataSize_ += take;
    data += take;
    size -= take;
  }
  return true;
}

bool ChunkWriter::Finish() { return Send(true) && WriteFinished(); }

std::optional<Result> ChunkWriter::SealFrom(platform::File& in, std::uint64_t size, const std::string& inName,
                                            const std::string& outName, const CancelToken& cancel,
                                            ProgressCounter* progress) {
  using enum ResultKind;
  const std::uint64_t count = ChunkCount(size);
  // An entry of one batch gains nothing; one begun by Add goes on that way.
  if (dataSize_ != 0 || inFlight_ || count <= BatchChunks(pool_)) return std::nullopt;
  if (!ReadsAtPositions(in)) return std::nullopt;

  const std::size_t perBatch = BatchChunks(pool_);
  for (ChunkBatch& batch : batches_) batch.Reserve(perBatch);
  std::unique_ptr<ChunkOutcome[]> outcomes = std::make_unique<ChunkOutcome[]>(perBatch);
  std::unique_ptr<platform::Error[]> errors = std::make_unique<platform::Error[]>(perBatch);
  const std::uint64_t lastChunk = count - 1;
  auto fail = [this](Result result) {
    failed_ = true;
    return result;
  };
  std::size_t pending = 0;  // sealed bytes of the batch before, not yet written
  int slot = 0;
  for (std::uint64_t first = 0; first < count; first += perBatch) {
    const auto chunks = static_cast<std::size_t>(std::min<std::uint64_t>(perBatch, count - first));
    ChunkBatch& batch = batches_[slot];
    Run(pool_, chunks, [&, first](std::size_t j) {
      const std::uint64_t index = first + j;
      const std::uint64_t at = index * kSealedChunk;
      const auto n = static_cast<std::size_t>(std::min<std::uint64_t>(kSealedChunk, size - at));
      std::uint8_t* plain = batch.plain() + j * kSealedChunk;
      errors[j] = platform::Error::kIo;
      const std::int64_t got = in.ReadAt(plain, n, static_cast<std::int64_t>(at), &errors[j]);
      if (got != static_cast<std::int64_t>(n)) {
        outcomes[j] = got < 0 ? ChunkOutcome::kUnread : ChunkOutcome::kRejected;  // short: the file shrank
        return;
      }
      SealChunk(key_, index, index == lastChunk, plain, n, batch.sealed() + j * kSealedChunkSealed);
      outcomes[j] = ChunkOutcome::kDone;
    });
    // The batch before goes out while the workers read and seal this one.
    const bool written = pending == 0 || WriteBlocks(out_, batches_[1 - slot].sealed(), pending);
    WaitFor(pool_);
    if (!written) return fail(Result::Failure(kCannotWrite, outName, out_.LastError()));
    length_ += pending;
    for (std::size_t j = 0; j < chunks; ++j) {
      if (outcomes[j] == ChunkOutcome::kUnread) return fail(Result::Failure(kCannotRead, inName, errors[j]));
      if (outcomes[j] == ChunkOutcome::kRejected) return fail(Result::Failure(kSourceChanged, inName));
    }
    const std::uint64_t plainBytes = std::min<std::uint64_t>(size, (first + chunks) * kSealedChunk) - first * kSealedChunk;
    pending = static_cast<std::size_t>(plainBytes) + chunks * kAeadTagSize;
    dataSize_ += plainBytes;
    nextChunk_ += chunks;
    if (progress) {
      progress->Count(static_cast<std::int64_t>(plainBytes));
      progress->PostIfChanged();
    }
    if (cancel.Take()) return fail(Result::Failure(kCancelled));
    slot = 1 - slot;
  }
  if (!WriteBlocks(out_, batches_[1 - slot].sealed(), pending)) {
    return fail(Result::Failure(kCannotWrite, outName, out_.LastError()));
  }
  length_ += pending;
  return Result::Ok();
}

Result OpenChunks(WorkerPool* pool, platform::File& file, const std::string& path, const ChunkSpan& span,
                  std::uint64_t first, std::uint64_t end, const ChunkBatchSink& sink, const CancelToken& cancel,
                  ProgressCounter* progress) {
  using enum ResultKind;
  if (first >= end) return Result::Ok();
  if (!file.Seek(span.streamOffset + static_cast<std::int64_t>(ChunkOffset(first)), platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, path, file.LastError());
  }
  // Batches no larger than the run: reading a small entry or range holds little memory.
  const std::uint64_t runChunks = end - first;
  const std::size_t perBatch = static_cast<std::size_t>(std::min<std::uint64_t>(BatchChunks(pool), runChunks));
  // Three slots: one read, one opened by the pool and one handed on, at the same time; the second
  // and third only where the run needs them.
  constexpr int kSlots = 3;
  auto slotChunks = [&](int slot) { return runChunks > slot * std::uint64_t{perBatch} ? perBatch : 0; };
  ChunkBatch batches[kSlots] = {ChunkBatch(perBatch), ChunkBatch(slotChunks(1)), ChunkBatch(slotChunks(2))};
  struct Loaded {
    std::uint64_t first = 0;
    std::size_t chunks = 0;
    std::size_t sealedBytes = 0;
  } loaded[kSlots];
  // One flag per chunk of a batch, each written by the worker that opened it.
  std::unique_ptr<bool[]> opened[kSlots];
  for (auto& flags : opened) flags = std::make_unique<bool[]>(perBatch);
  std::uint64_t next = first;

  // Reads the next batch into slot `s`: ok, or kDamaged when the file ends inside it.
  auto read = [&](int s) {
    Loaded& l = loaded[s];
    l.first = next;
    l.chunks = static_cast<std::size_t>(std::min<std::uint64_t>(perBatch, end - next));
    l.sealedBytes = SealedBytes(span, l.first, l.chunks);
    next += l.chunks;
    const std::int64_t got = ReadBlocks(file, batches[s].sealed(), l.sealedBytes);
    if (got < 0) return Result::Failure(kCannotRead, path, file.LastError());
    return got == static_cast<std::int64_t>(l.sealedBytes) ? Result::Ok() : Result::Failure(kDamaged, path);
  };
  auto start = [&](int s) { StartOpening(pool, span, loaded[s].first, loaded[s].chunks, batches[s], opened[s].get()); };
  auto hand = [&](int s) {
    // Every chunk but the entry's last is full, so the batch's plaintext is one run.
    const std::size_t plainBytes = loaded[s].sealedBytes - loaded[s].chunks * kAeadTagSize;
    return sink({batches[s].sealed(), loaded[s].sealedBytes}, {batches[s].plain(), plainBytes});
  };

  // A batch is handed on by a thread of its own while this one reads the batch after next and
  // the pool opens the next: writing the output is then no longer on the reading's path. One
  // batch is handed on at a time, so the sink sees them in order, from one thread at a time.
  SinkThread handing;
  // A batch handed on is followed by a poll for a cancel.
  auto polled = [&](Result taken) {
    if (taken.ok() && cancel.Take()) taken = Result::Failure(kCancelled);
    return taken;
  };
  // Waits for the batch being handed on.
  auto handed = [&] { return handing.busy() ? polled(handing.Wait()) : Result::Ok(); };
  // Leaves with `status` once neither the pool nor the sink's thread uses the buffers; an
  // earlier failure of the sink goes first, since it happened first.
  auto leave = [&](Result status) {
    WaitFor(pool);
    Result taken = handed();
    return taken.ok() ? status : taken;
  };

  int s = 0;
  Result status = read(s);
  if (!status.ok()) return status;
  start(s);
  for (;;) {
    const bool more = next < end;
    const int after = (s + 1) % kSlots;  // free: its batch was handed on before the one at s - 1
    Result readNext = more ? read(after) : Result::Ok();
    WaitFor(pool);
    for (std::size_t j = 0; j < loaded[s].chunks; ++j) {
      if (!opened[s][j]) return leave(Result::Failure(kDamaged, path));
    }
    if (!readNext.ok()) return leave(readNext);
    if (more) start(after);
    if (Result taken = handed(); !taken.ok()) return leave(taken);
    if (progress) {
      progress->Count(static_cast<std::int64_t>(loaded[s].sealedBytes));
      progress->PostIfChanged();
    }
    if (!more) {
      // The last batch goes out here: a run of one batch starts no thread.
      return leave(polled(hand(s)));
    }
    handing.Start([&hand, s] { return hand(s); });
    s = after;
  }
}

std::optional<Result> OpenChunksAtPositions(WorkerPool* pool, platform::File& file, const std::string& path,
                                            const ChunkSpan& span, platform::File& out, const std::string& outName,
                                            const CancelToken& cancel, ProgressCounter* progress) {
  using enum ResultKind;
  const std::uint64_t count = ChunkCount(span.dataSize);
  // An entry of one batch is held as cheaply by OpenChunks, which then starts no thread.
  if (count <= BatchChunks(pool) || out.Tell() != 0) return std::nullopt;
  const std::uint8_t none = 0;  // a write of nothing asks whether `out` has positions
  if (!ReadsAtPositions(file) || out.WriteAt(&none, 0, 0) == platform::Error::kUnsupported) return std::nullopt;
  // Only a hint: without the room taken at once the writes fill the file just as well.
  if (!out.Allocate(static_cast<std::int64_t>(span.dataSize))) out.Truncate(0);

  const std::size_t perBatch = BatchChunks(pool);
  ChunkBatch batch(perBatch);
  const std::uint64_t lastChunk = count - 1;
  std::unique_ptr<ChunkOutcome[]> outcomes = std::make_unique<ChunkOutcome[]>(perBatch);
  std::unique_ptr<platform::Error[]> errors = std::make_unique<platform::Error[]>(perBatch);
  for (std::uint64_t first = 0; first < count; first += perBatch) {
    const auto chunks = static_cast<std::size_t>(std::min<std::uint64_t>(perBatch, count - first));
    Run(pool, chunks, [&, first](std::size_t j) {
      const std::uint64_t index = first + j;
      const std::size_t size = SealedChunkSize(span.dataSize, index);
      std::uint8_t* sealed = batch.sealed() + j * kSealedChunkSealed;
      std::uint8_t* plain = batch.plain() + j * kSealedChunk;
      errors[j] = platform::Error::kIo;
      const std::int64_t got =
          file.ReadAt(sealed, size, span.streamOffset + static_cast<std::int64_t>(ChunkOffset(index)), &errors[j]);
      if (got != static_cast<std::int64_t>(size)) {
        outcomes[j] = got < 0 ? ChunkOutcome::kUnread : ChunkOutcome::kRejected;  // short: cut off
        return;
      }
      if (!OpenChunk(span.key, index, index == lastChunk, sealed, size, plain)) {
        outcomes[j] = ChunkOutcome::kRejected;
        return;
      }
      errors[j] = out.WriteAt(plain, size - kAeadTagSize, static_cast<std::int64_t>(index * kSealedChunk));
      outcomes[j] = errors[j] == platform::Error::kOk ? ChunkOutcome::kDone : ChunkOutcome::kUnwritten;
    });
    WaitFor(pool);
    for (std::size_t j = 0; j < chunks; ++j) {
      switch (outcomes[j]) {
        case ChunkOutcome::kDone: break;
        case ChunkOutcome::kRejected: return Result::Failure(kDamaged, path);
        case ChunkOutcome::kUnread: return Result::Failure(kCannotRead, path, errors[j]);
        case ChunkOutcome::kUnwritten: return Result::Failure(kCannotWrite, outName, errors[j]);
      }
    }
    if (progress) {
      progress->Count(static_cast<std::int64_t>(SealedBytes(span, first, chunks)));
      progress->PostIfChanged();
    }
    if (cancel.Take()) return Result::Failure(kCancelled);
  }
  if (!out.Seek(static_cast<std::int64_t>(span.dataSize), platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotWrite, outName, out.LastError());
  }
  return Result::Ok();
}

Result OpenChunkRun(WorkerPool* pool, platform::File& file, const std::string& path, const ChunkSpan& span,
                    std::uint64_t first, std::uint64_t end, ChunkBatch& batch) {
  using enum ResultKind;
  if (first >= end) return Result::Ok();
  const auto count = static_cast<std::size_t>(end - first);
  if (count > batch.capacity()) return Result::Failure(kDamaged, path);
  if (!file.Seek(span.streamOffset + static_cast<std::int64_t>(ChunkOffset(first)), platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, path, file.LastError());
  }
  const std::size_t sealedBytes = SealedBytes(span, first, count);
  const std::int64_t got = ReadBlocks(file, batch.sealed(), sealedBytes);
  if (got < 0) return Result::Failure(kCannotRead, path, file.LastError());
  if (got != static_cast<std::int64_t>(sealedBytes)) return Result::Failure(kDamaged, path);
  std::unique_ptr<bool[]> opened = std::make_unique<bool[]>(count);
  StartOpening(pool, span, first, count, batch, opened.get());
  WaitFor(pool);
  if (std::all_of(opened.get(), opened.get() + count, [](bool ok) { return ok; })) return Result::Ok();
  sodium_memzero(batch.plain(), count * kSealedChunk);
  return Result::Failure(kDamaged, path);
}

}  // namespace tvx
