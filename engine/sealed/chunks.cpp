#include "engine/sealed/chunks.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>

namespace tvx {
namespace {

// Each worker's share of a batch: 1 MiB of plaintext.
constexpr std::size_t kChunksPerWorker = kSealedIoBlock / kSealedChunk;

std::size_t BatchChunks(const WorkerPool* pool) { return (pool ? pool->size() : 1) * kChunksPerWorker; }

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

Result OpenChunks(WorkerPool* pool, platform::File& file, const std::string& path, const ChunkSpan& span,
                  std::uint64_t first, std::uint64_t end, const ChunkBatchSink& sink, const CancelToken& cancel,
                  ProgressCounter* progress) {
  using enum ResultKind;
  if (first >= end) return Result::Ok();
  if (!file.Seek(span.streamOffset + static_cast<std::int64_t>(ChunkOffset(first)), platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, path, file.LastError());
  }
  // Batches no larger than the run: reading a small entry or range holds little memory.
  const std::size_t perBatch = static_cast<std::size_t>(std::min<std::uint64_t>(BatchChunks(pool), end - first));
  ChunkBatch batches[2] = {ChunkBatch(perBatch), ChunkBatch(perBatch)};
  struct Loaded {
    std::uint64_t first = 0;
    std::size_t chunks = 0;
    std::size_t sealedBytes = 0;
  } loaded[2];
  // One flag per chunk of a batch, each written by the worker that opened it.
  std::unique_ptr<bool[]> opened[2] = {std::make_unique<bool[]>(perBatch), std::make_unique<bool[]>(perBatch)};
  std::uint64_t next = first;

  // Reads the next batch into slot `s`: ok, or kDamaged when the file ends inside it.
  auto read = [&](int s) {
    Loaded& l = loaded[s];
    l.first = next;
    l.chunks = static_cast<std::size_t>(std::min<std::uint64_t>(perBatch, end - next));
    l.sealedBytes = 0;
    for (std::size_t j = 0; j < l.chunks; ++j) l.sealedBytes += SealedChunkSize(span.dataSize, l.first + j);
    next += l.chunks;
    const std::int64_t got = ReadBlocks(file, batches[s].sealed(), l.sealedBytes);
    if (got < 0) return Result::Failure(kCannotRead, path, file.LastError());
    return got == static_cast<std::int64_t>(l.sealedBytes) ? Result::Ok() : Result::Failure(kDamaged, path);
  };
  const std::uint64_t lastChunk = ChunkCount(span.dataSize) - 1;
  auto start = [&](int s) {
    ChunkBatch* batch = &batches[s];
    bool* flags = opened[s].get();
    const Loaded l = loaded[s];
    const ChunkSpan* where = &span;
    Run(pool, l.chunks, [batch, flags, l, where, lastChunk](std::size_t j) {
      const std::uint64_t index = l.first + j;
      const std::size_t size = SealedChunkSize(where->dataSize, index);
      flags[j] = OpenChunk(where->key, index, index == lastChunk, batch->sealed() + j * kSealedChunkSealed, size,
                           batch->plain() + j * kSealedChunk);
    });
  };

  // While the pool opens one batch, the next one is read; its plaintext is handed on while the
  // pool opens the one after.
  int s = 0;
  Result status = read(s);
  if (!status.ok()) return status;
  start(s);
  for (;;) {
    const bool more = next < end;
    Result readNext = more ? read(1 - s) : Result::Ok();
    WaitFor(pool);
    for (std::size_t j = 0; j < loaded[s].chunks; ++j) {
      if (!opened[s][j]) return Result::Failure(kDamaged, path);
    }
    if (!readNext.ok()) return readNext;
    if (more) start(1 - s);
    // Every chunk but the entry's last is full, so the batch's plaintext is one run.
    const std::size_t plainBytes = loaded[s].sealedBytes - loaded[s].chunks * kAeadTagSize;
    Result taken = sink({batches[s].sealed(), loaded[s].sealedBytes}, {batches[s].plain(), plainBytes});
    if (progress) {
      progress->Count(static_cast<std::int64_t>(loaded[s].sealedBytes));
      progress->PostIfChanged();
    }
    if (taken.ok() && cancel.Take()) taken = Result::Failure(kCancelled);
    if (!taken.ok() || !more) {
      WaitFor(pool);  // the batch after still reads these buffers
      return taken;
    }
    s = 1 - s;
  }
}

}  // namespace tvx
