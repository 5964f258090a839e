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

class StoredEntryReader final : public EntryReader {
 public:
  StoredEntryReader(SealedReader& reader, const SealedEntry& entry) : reader_(reader), entry_(entry) {}

  std::int64_t size() const override { return static_cast<std::int64_t>(entry_.record.size); }

  Result ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) override {
    *got = 0;
    if (offset < 0 || out.empty() || static_cast<std::uint64_t>(offset) >= entry_.record.size) return Result::Ok();
    std::size_t filled = 0;
    const Result read = reader_.ReadStream(
        entry_,
        [&](const std::uint8_t* data, std::size_t n) {
          std::memcpy(out.data() + filled, data, n);
          filled += n;
          return Result::Ok();
        },
        CancelToken(never_), nullptr, static_cast<std::uint64_t>(offset), out.size());
    if (!read.ok()) {
      // Nothing of a range that did not authenticate is given.
      std::memset(out.data(), 0, filled);
      return read;
    }
    *got = filled;
    return Result::Ok();
  }

 private:
  SealedReader& reader_;
  SealedEntry entry_;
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
        opened_(std::make_unique_for_overwrite<std::uint8_t[]>(kRefillChunks * kSealedChunk)) {}
  ~DeflatedPlaintext() override { platform::WipeMemory(opened_.get(), kRefillChunks * kSealedChunk); }
  DeflatedPlaintext(const DeflatedPlaintext&) = delete;
  DeflatedPlaintext& operator=(const DeflatedPlaintext&) = delete;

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
    std::size_t filled = 0;
    const Result opened = OpenChunks(
        &reader_.pool(), reader_.file(), reader_.path(), span_, nextChunk_, end,
        [&](std::span<const std::uint8_t>, std::span<const std::uint8_t> plain) {
          std::memcpy(opened_.get() + filled, plain.data(), plain.size());
          filled += plain.size();
          return Result::Ok();
        },
        CancelToken(never_), nullptr);
    if (!opened.ok()) {
      platform::WipeMemory(opened_.get(), filled);
      return opened;
    }
    nextChunk_ = end;
    input_ = {opened_.get(), filled};
    return Result::Ok();
  }

  SealedReader& reader_;
  ChunkSpan span_;
  std::uint64_t size_;
  std::uint64_t chunks_;
  std::unique_ptr<std::uint8_t[]> opened_;  // the last run of chunks opened
  std::span<const std::uint8_t> input_;     // what of it the inflater has not taken
  std::uint64_t nextChunk_ = 0;
  std::uint64_t produced_ = 0;
  bool ended_ = false;
  staging::RawInflater inflater_;
  std::atomic<unsigned char> never_{0};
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
