#include "engine/sealed/entry_reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/inflated_entry_reader.h"
#include "platform/secrets.h"
#include "staging/raw_deflate.h"

namespace tvx {
namespace {

using enum ResultKind;

// Chunks opened at a time for a compressed entry: 1 MiB of its deflate stream, shared out among
// the pool's workers, and little memory for each open file.
constexpr std::uint64_t kRefillChunks = kSealedIoBlock / kSealedChunk;

// Chunks opened at once for reads that go forward: 4 MiB, work for every worker of the pool, where
// a read of 128 KiB opens two or three chunks and waits for them.
constexpr std::uint64_t kReadAheadChunks = 64;

class StoredEntryReader final : public EntryReader {
 public:
  StoredEntryReader(SealedReader& reader, const SealedEntry& entry)
      : reader_(reader), entry_(entry), chunks_(ChunkCount(entry.record.dataSize)) {}

  std::int64_t size() const override { return static_cast<std::int64_t>(entry_.record.size); }

  Result ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) override {
    *got = 0;
    if (offset < 0 || out.empty() || static_cast<std::uint64_t>(offset) >= entry_.record.size) return Result::Ok();
    const auto from = static_cast<std::uint64_t>(offset);
    const std::uint64_t to = std::min<std::uint64_t>(entry_.record.size, from + out.size());
    const bool forward = read_ && from == readTo_;
    read_ = true;
    readTo_ = to;
    // A read that goes on from the last one opens the chunks after it too; one elsewhere opens
    // only the chunks that cover it.
    if (forward && !(from >= aheadFrom_ && to <= aheadTo_)) OpenAhead(from, to);
    if (from >= aheadFrom_ && to <= aheadTo_) {
      std::memcpy(out.data(), ahead_->plain() + (from - aheadFrom_), static_cast<std::size_t>(to - from));
      *got = static_cast<std::size_t>(to - from);
      return Result::Ok();
    }
    std::size_t filled = 0;
    const Result read = reader_.ReadStream(
        entry_,
        [&](const std::uint8_t* data, std::size_t n) {
          std::memcpy(out.data() + filled, data, n);
          filled += n;
          return Result::Ok();
        },
        CancelToken(never_), nullptr, from, out.size());
    if (!read.ok()) {
      // Nothing of a range that did not authenticate is given.
      std::memset(out.data(), 0, filled);
      return read;
    }
    *got = filled;
    return Result::Ok();
  }

 private:
  // Opens the chunks from the one holding `from` on, kReadAheadChunks of them, when those cover
  // up to `to`. On any failure nothing is kept, and the read opens its own chunks, so that damage
  // outside its range does not fail it.
  void OpenAhead(std::uint64_t from, std::uint64_t to) {
    const std::uint64_t first = from / kSealedChunk;
    const std::uint64_t end = std::min(chunks_, first + kReadAheadChunks);
    aheadFrom_ = aheadTo_ = 0;
    if (to > end * kSealedChunk && end < chunks_) return;
    if (!ahead_) ahead_ = std::make_unique<ChunkBatch>(kReadAheadChunks);
    const ChunkSpan span = reader_.SpanOf(entry_);
    if (!OpenChunkRun(&reader_.pool(), reader_.file(), reader_.path(), span, first, end, *ahead_).ok()) return;
    aheadFrom_ = first * kSealedChunk;
    aheadTo_ = std::min(end * kSealedChunk, span.dataSize);
  }

  SealedReader& reader_;
  SealedEntry entry_;
  std::uint64_t chunks_;
  std::unique_ptr<ChunkBatch> ahead_;         // the chunks opened ahead
  std::uint64_t aheadFrom_ = 0, aheadTo_ = 0;  // the entry's bytes it holds
  bool read_ = false;
  std::uint64_t readTo_ = 0;  // where the last read ended
  std::atomic<unsigned char> never_{0};  // a reader is not cancelled
};

// A compressed entry's raw deflate stream, taken from its chunks a run at a time as each run
// authenticates, and expanded forward.
class DeflatedPlaintext final : public ForwardPlaintext {
 public:
  DeflatedPlaintext(SealedReader& reader, const SealedEntry& entry)
      : reader_(reader),
        span_(reader.SpanOf(entry)),
        size_(entry.record.size),
        chunks_(ChunkCount(entry.record.dataSize)),
        opened_(static_cast<std::size_t>(kRefillChunks)) {}

  Result Restart() override {
    if (!inflater_.Reset()) return Result::Failure(kCannotRead, reader_.path());
    nextChunk_ = 0;
    input_ = {};
    produced_ = 0;
    ended_ = false;
    return Result::Ok();
  }

  Result Next(std::span<std::uint8_t> out, std::size_t* got) override {
    *got = 0;
    if (Result expanded = Expand(out, got); !expanded.ok()) return expanded;
    if (produced_ == size_) {
      // The read that reaches the end checks that the stream ends there, and nothing after it.
      std::uint8_t spill[64];
      std::size_t more = 0;
      Result after = Expand(spill, &more);
      if (after.ok() && more > 0) after = Damaged();
      if (after.ok() && (!input_.empty() || nextChunk_ != chunks_)) after = Damaged();
      if (!after.ok()) {
        platform::WipeMemory(out.data(), *got);
        *got = 0;
        return after;
      }
    }
    return Result::Ok();
  }

 private:
  Result Damaged() const { return Result::Failure(kDamaged, reader_.path()); }

  // Expands into `out` until a byte comes out or the stream ends (*got 0, only where the entry's
  // size has been reached; kDamaged before it).
  Result Expand(std::span<std::uint8_t> out, std::size_t* got) {
    *got = 0;
    for (;;) {
      std::size_t produced = 0;
      const staging::RawInflater::Status status = inflater_.Inflate(&input_, out, &produced);
      if (status == staging::RawInflater::Status::kBad) return Damaged();
      // A stream that expands past its entry's size stops at once.
      if (produced > size_ - produced_) return Damaged();
      produced_ += produced;
      if (status == staging::RawInflater::Status::kEnd) ended_ = true;
      if (produced > 0) {
        *got = produced;
        return Result::Ok();
      }
      if (ended_) return produced_ == size_ ? Result::Ok() : Damaged();
      if (input_.empty()) {
        if (Result filled = Fill(); !filled.ok()) return filled;
      }
    }
  }

  // The next run of chunks, each authenticated before any of its bytes is expanded.
  Result Fill() {
    // The chunks ended before the deflate stream did.
    if (nextChunk_ >= chunks_) return Damaged();
    const std::uint64_t end = std::min(chunks_, nextChunk_ + kRefillChunks);
    if (Result opened = OpenChunkRun(&reader_.pool(), reader_.file(), reader_.path(), span_, nextChunk_, end, opened_);
        !opened.ok()) {
      return opened;
    }
    const std::uint64_t to = std::min(end * kSealedChunk, span_.dataSize);
    input_ = {opened_.plain(), static_cast<std::size_t>(to - nextChunk_ * kSealedChunk)};
    nextChunk_ = end;
    return Result::Ok();
  }

  SealedReader& reader_;
  ChunkSpan span_;
  std::uint64_t size_;
  std::uint64_t chunks_;
  ChunkBatch opened_;                       // the last run of chunks opened
  std::span<const std::uint8_t> input_;     // what of it the inflater has not taken
  std::uint64_t nextChunk_ = 0;
  std::uint64_t produced_ = 0;
  bool ended_ = false;
  staging::RawInflater inflater_;
};

}  // namespace

std::unique_ptr<EntryReader> MakeSealedEntryReader(SealedReader& reader, const SealedEntry& entry) {
  if (entry.record.type != SealedEntryType::kFolder && entry.record.compression == SealedCompression::kDeflate) {
    const auto size = static_cast<std::int64_t>(entry.record.size);
    return std::make_unique<InflatedEntryReader>(std::make_unique<DeflatedPlaintext>(reader, entry), size, reader.path());
  }
  return std::make_unique<StoredEntryReader>(reader, entry);
}

}  // namespace tvx
