#include "staging/deflate_or_store.h"

#include <zlib.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/secrets.h"
#include "staging/block_deflate.h"
#include "staging/crc32.h"

namespace tvx::staging {
namespace {

// The first block must save this share of itself for the file to be deflated: data that shrink
// less (media, archives, encrypted files) cost far more to deflate and inflate than they save.
constexpr std::int64_t kFirstBlockSaving = 64;  // 1/64, some 1.6%

FormOutcome FromStatus(BlockDeflater::Status status, platform::Error reason) {
  switch (status) {
    case BlockDeflater::Status::kStopped: return {ZipStatus::kStopped};
    case BlockDeflater::Status::kSourceFailed: return {ZipStatus::kSourceFailed, reason};
    case BlockDeflater::Status::kSourceChanged: return {ZipStatus::kSourceChanged};
    default: return {ZipStatus::kStreamFailed};  // zlib failed: out of memory
  }
}

// Reports the bytes packed so far to `progress`, each byte once over both tries.
class Reported {
 public:
  explicit Reported(ZipProgress* progress) : progress_(progress) {}
  bool CarryOn() { return !progress_ || progress_->Advanced(0); }
  bool Reach(std::int64_t packed) {
    if (!progress_ || packed <= reported_) return true;
    const std::int64_t more = packed - reported_;
    reported_ = packed;
    return progress_->Advanced(more);
  }

 private:
  ZipProgress* progress_;
  std::int64_t reported_ = 0;
};

// Reads exactly `size` bytes of a file in blocks on a thread of its own, one block ahead of the
// caller, so that reading the next block overlaps the checksum and the writing of the one
// before: a stored file of incompressible data otherwise spends one core on both in turn. Where
// no thread can be started, the caller's thread reads. Each block is valid until the next call.
class BlocksReadAhead {
 public:
  static constexpr std::size_t kBlock = 1024 * 1024;

  BlocksReadAhead(platform::File& source, std::int64_t size) : source_(source), left_(size) {
    for (auto& slot : slots_) slot.bytes = std::make_unique<std::uint8_t[]>(kBlock);
    try {
      thread_ = std::thread([this] { Run(); });
    } catch (const std::system_error&) {
    }
  }
  ~BlocksReadAhead() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    if (thread_.joinable()) thread_.join();
    // The file's bytes, which may be secret, are not left in freed memory.
    for (auto& slot : slots_) platform::WipeMemory(slot.bytes.get(), kBlock);
  }
  BlocksReadAhead(const BlocksReadAhead&) = delete;
  BlocksReadAhead& operator=(const BlocksReadAhead&) = delete;

  // The next block with its CRC-32 (kBlock), kEnd after the last, or what stopped the reading:
  // kSourceFailed (see reason()) or kSourceChanged (the file ended early).
  BlockDeflater::Status Next(BlockDeflater::Block* block) {
    std::unique_lock lock(mutex_);
    if (given_ > 0) {
      slots_[(given_ - 1) % 2].full = false;  // the block handed out last is done with
      changed_.notify_all();
    }
    Slot& slot = slots_[given_ % 2];
    if (!thread_.joinable()) {
      lock.unlock();
      ReadInto(slot);
      lock.lock();
    }
    changed_.wait(lock, [&] { return slot.full; });
    if (slot.status != BlockDeflater::Status::kBlock) return slot.status;
    ++given_;
    block->input = {slot.bytes.get(), slot.size};
    block->crc = Crc32(0, slot.bytes.get(), slot.size);
    return BlockDeflater::Status::kBlock;
  }
  platform::Error reason() const { return reason_; }

 private:
  struct Slot {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size = 0;
    BlockDeflater::Status status = BlockDeflater::Status::kBlock;
    bool full = false;  // guarded by mutex_
  };

  void Run() {
    for (std::size_t i = 0;; ++i) {
      Slot& slot = slots_[i % 2];
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return stopping_ || !slot.full; });
        if (stopping_) return;
      }
      if (!ReadInto(slot)) return;
    }
  }

  // Reads the next block into `slot` and marks it full; false once the reading has ended.
  bool ReadInto(Slot& slot) {
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left_, kBlock));
    const std::int64_t got = want == 0 ? 0 : source_.ReadBlock(slot.bytes.get(), want);
    BlockDeflater::Status status = BlockDeflater::Status::kBlock;
    if (want == 0) {
      status = BlockDeflater::Status::kEnd;
    } else if (got < 0) {
      reason_ = source_.LastError();
      status = BlockDeflater::Status::kSourceFailed;
    } else if (got != static_cast<std::int64_t>(want)) {
      // Exactly the measured bytes: a file that grows meanwhile adds nothing, one that shrinks fails.
      status = BlockDeflater::Status::kSourceChanged;
    }
    left_ -= static_cast<std::int64_t>(want);
    {
      std::lock_guard lock(mutex_);
      slot.size = want;
      slot.status = status;
      slot.full = true;
    }
    changed_.notify_all();
    return status == BlockDeflater::Status::kBlock;
  }

  platform::File& source_;
  std::int64_t left_;  // the reading's own
  platform::Error reason_ = platform::Error::kOk;  // written before the failed slot is marked full
  Slot slots_[2];
  std::size_t given_ = 0;  // the caller's
  bool stopping_ = false;
  std::mutex mutex_;
  std::condition_variable changed_;  // a slot was filled or freed, or the reading is to stop
  std::thread thread_;
};

}  // namespace

FormOutcome DeflateOrStore(platform::File& source, std::int64_t size, FormSink& sink, ZipProgress* progress,
                           unsigned workers) {
  const std::int64_t start = source.Tell();
  if (start < 0) return {ZipStatus::kSourceFailed, source.LastError()};
  Reported reported(progress);
  auto carryOn = [&reported] { return reported.CarryOn(); };

  std::uint32_t crc = 0;  // of nothing
  std::int64_t in = 0;
  {
    BlockDeflater blocks(source, size, BlockDeflater::Work::kDeflate, workers, carryOn);
    std::int64_t out = 0;
    bool text = false;
    for (;;) {
      BlockDeflater::Block block;
      const BlockDeflater::Status status = blocks.Next(&block);
      if (status == BlockDeflater::Status::kEnd) {
        return {ZipStatus::kOk, platform::Error::kOk, DataForm::kDeflated, crc, out, text};
      }
      if (status != BlockDeflater::Status::kBlock) return FromStatus(status, blocks.reason());
      const auto input = static_cast<std::int64_t>(block.input.size());
      const auto output = static_cast<std::int64_t>(block.output.size());
      // Deflated data stay smaller than the file's bytes so far, or the file is stored: the
      // stored bytes then outnumber what was written, as the sink is promised.
      const std::int64_t margin = in == 0 ? input / kFirstBlockSaving : 0;
      if (out + output + margin >= in + input) break;
      if (in == 0) {
        if (!sink.Begin(DataForm::kDeflated)) return {ZipStatus::kStreamFailed};
        text = block.text;
      }
      if (!sink.Write(block.output.data(), block.output.size())) return {ZipStatus::kStreamFailed};
      crc = static_cast<std::uint32_t>(crc32_combine(crc, block.crc, static_cast<z_off_t>(input)));
      in += input;
      out += output;
      if (!reported.Reach(in)) return {ZipStatus::kStopped};
    }
  }

  // Stored, from the start (the blocks read ahead are read again).
  if (!source.Seek(start, platform::SeekFrom::kBegin)) return {ZipStatus::kSourceFailed, source.LastError()};
  if (!sink.Begin(DataForm::kStored)) return {ZipStatus::kStreamFailed};
  // The checksum runs here: it is cheaper than handing the blocks to other cores, whose caches
  // they would then have to leave again for the writing. With a second core the reading goes
  // ahead on it; on one, the thread would only take turns with this one.
  std::unique_ptr<BlocksReadAhead> ahead;
  std::unique_ptr<BlockDeflater> inHere;
  if (workers >= 2) {
    ahead = std::make_unique<BlocksReadAhead>(source, size);
  } else {
    inHere = std::make_unique<BlockDeflater>(source, size, BlockDeflater::Work::kChecksum, 0, carryOn);
  }
  crc = 0;
  std::int64_t stored = 0;
  for (;;) {
    BlockDeflater::Block block;
    const BlockDeflater::Status status = ahead ? ahead->Next(&block) : inHere->Next(&block);
    if (status == BlockDeflater::Status::kEnd) break;
    if (status != BlockDeflater::Status::kBlock) {
      return FromStatus(status, ahead ? ahead->reason() : inHere->reason());
    }
    if (!sink.Write(block.input.data(), block.input.size())) return {ZipStatus::kStreamFailed};
    const auto input = static_cast<std::int64_t>(block.input.size());
    crc = static_cast<std::uint32_t>(crc32_combine(crc, block.crc, static_cast<z_off_t>(input)));
    stored += input;
    if (!reported.Reach(stored)) return {ZipStatus::kStopped};
  }
  return {ZipStatus::kOk, platform::Error::kOk, DataForm::kStored, crc, stored};
}

}  // namespace tvx::staging
