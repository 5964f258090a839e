// One sealed entry's data as chunks: the writer seals them on a worker pool in batches and writes
// them in order; OpenChunks reads a run of them back, opens them on the pool and hands each batch
// on only once every chunk of it has authenticated; OpenChunkRun opens one run into a batch its
// caller keeps. Memory stays a few MiB per worker whatever the entry's size. One writer or
// reading per entry at a time, on the operation's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/cancel_flag.h"
#include "engine/progress_counter.h"
#include "engine/result.h"
#include "engine/sealed/format.h"
#include "engine/sealed/worker_pool.h"
#include "platform/file_system.h"

namespace tvx {

// Reads and writes move in blocks of this size.
inline constexpr std::size_t kSealedIoBlock = 1024 * 1024;

// A batch of chunks in memory: their plaintext and their sealed bytes, the plaintext wiped when it
// goes or moves.
class ChunkBatch {
 public:
  explicit ChunkBatch(std::size_t chunks);
  ~ChunkBatch();
  ChunkBatch(const ChunkBatch&) = delete;
  ChunkBatch& operator=(const ChunkBatch&) = delete;

  std::size_t capacity() const { return chunks_; }
  // Makes room for `chunks`, keeping what it holds; the old plaintext buffer is wiped, so that no
  // copy of it is left in freed memory.
  void Reserve(std::size_t chunks);
  std::uint8_t* plain() { return plain_.data(); }
  std::uint8_t* sealed() { return sealed_.data(); }

 private:
  std::size_t chunks_;
  std::vector<std::uint8_t> plain_;
  std::vector<std::uint8_t> sealed_;
};

class ChunkWriter {
 public:
  // Seals with `key` onto `out` from its current position; `pool` may be null (this thread).
  ChunkWriter(WorkerPool* pool, const ChunkKey& key, platform::File& out);
  ~ChunkWriter();
  ChunkWriter(const ChunkWriter&) = delete;
  ChunkWriter& operator=(const ChunkWriter&) = delete;

  // Takes plaintext; a batch goes out once a byte after it has arrived, so that the last chunk
  // can be marked as such. A batch grows to its full size only as data come, so that a small
  // entry holds little memory. False when the file refused a write.
  bool Add(const std::uint8_t* data, std::size_t size);
  // Seals and writes what is left, the last chunk marked. False when the file refused a write.
  bool Finish();
  // Seals the whole entry from `in`, `size` bytes from its start, with each worker reading its own
  // chunks at their positions while the batch before is written: nothing passes through this
  // thread but the writing. In place of Add and Finish, on a writer given nothing yet; returns
  // nullopt, having done nothing, where `in` has no positions or the entry is too small to gain
  // (then Add and Finish serve). Else ok once all is written; kCannotRead or kSourceChanged (the
  // file ended early) naming `inName`, kCannotWrite naming `outName`, or kCancelled (polled after
  // every batch).
  std::optional<Result> SealFrom(platform::File& in, std::uint64_t size, const std::string& inName,
                                 const std::string& outName, const CancelToken& cancel, ProgressCounter* progress);
  std::uint64_t dataSize() const { return dataSize_; }
  // Sealed bytes written so far.
  std::uint64_t length() const { return length_; }

 private:
  bool Send(bool last);
  bool WriteFinished();

  WorkerPool* pool_;
  ChunkKey key_;
  platform::File& out_;
  ChunkBatch batches_[2];
  int filling_ = 0;
  std::size_t fill_ = 0;       // plaintext in the batch being filled
  std::uint64_t nextChunk_ = 0;  // index of that batch's first chunk
  bool inFlight_ = false;      // the other batch is being sealed
  std::size_t flightBytes_ = 0;  // its sealed bytes
  std::uint64_t dataSize_ = 0;
  std::uint64_t length_ = 0;
  bool failed_ = false;
};

// Where an entry's chunks lie and what opens them.
struct ChunkSpan {
  ChunkKey key;
  std::uint64_t dataSize = 0;
  std::int64_t streamOffset = 0;
};

// The bytes of chunk `index`'s sealed form, and where it starts after the stream's start.
std::size_t SealedChunkSize(std::uint64_t dataSize, std::uint64_t index);
inline std::uint64_t ChunkOffset(std::uint64_t index) { return index * kSealedChunkSealed; }

// Receives a batch once all of its chunks authenticated: their sealed bytes and their plaintext.
using ChunkBatchSink = std::function<Result(std::span<const std::uint8_t> sealed, std::span<const std::uint8_t> plain)>;

// Reads chunks `first` to `end` - 1 of the entry from `file` (seeking forward to the first: a
// pipe is read on to it), opens them on `pool` (may be null: this thread) and hands them to `sink`
// in order, a batch at a time. Where the run has more than one batch, the sink is called on a
// thread of its own (one call at a time), while this thread reads on: it must not use `file`. Returns ok when every chunk authenticated; kDamaged (naming `path`:
// a chunk that does not authenticate or is cut off; nothing of its batch is given), kCannotRead,
// kCancelled (polled after every batch), or the sink's failure.
Result OpenChunks(WorkerPool* pool, platform::File& file, const std::string& path, const ChunkSpan& span,
                  std::uint64_t first, std::uint64_t end, const ChunkBatchSink& sink, const CancelToken& cancel,
                  ProgressCounter* progress);

// Opens every chunk of the entry into `out`, an empty file, at its plaintext's place: each worker
// of `pool` reads its chunks from `file` at their positions, opens them and writes them to `out`
// at theirs, so that neither the reading nor the writing passes through one thread. A batch at a
// time, with a poll for a cancel after each; a chunk is written only once it authenticated.
// Returns nullopt, having changed nothing, where either file has no positions or the entry is too
// small to gain from it (then OpenChunks serves); else ok once every chunk is written, with `out`
// positioned at its end; kDamaged (naming `path`), kCannotRead, kCannotWrite (naming `outName`)
// or kCancelled, with `out` holding a part, to be discarded.
std::optional<Result> OpenChunksAtPositions(WorkerPool* pool, platform::File& file, const std::string& path,
                                            const ChunkSpan& span, platform::File& out, const std::string& outName,
                                            const CancelToken& cancel, ProgressCounter* progress);

// Reads chunks `first` to `end` - 1 of the entry (at most batch.capacity() of them) from `file`,
// seeking to the first, and opens them on `pool` (may be null: this thread) into `batch`, whose
// plain() then holds their plaintext, for a reader that keeps its buffers between runs. Returns ok
// when every chunk authenticated; kDamaged (naming `path`: a chunk that does not authenticate or
// is cut off; the plaintext is wiped), kCannotRead.
Result OpenChunkRun(WorkerPool* pool, platform::File& file, const std::string& path, const ChunkSpan& span,
                    std::uint64_t first, std::uint64_t end, ChunkBatch& batch);

}  // namespace tvx
