#include "staging/block_deflate.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

#include "platform/secrets.h"
#include "staging/crc32.h"
#include "staging/wiped_zlib.h"

namespace tvx::staging {
namespace {

// Measured on 64 MiB of text documents (docs/performance.md): level 6 is within 0.7% of level 9's
// size at 57% of its time, and is the fastest level whose output stays as small as zip -6's;
// level 5 saves a quarter of the deflate time but grows the output by 1.3%.
constexpr int kDeflateLevel = 6;
constexpr int kRawWindowBits = -15;  // negative: no zlib header or trailer
constexpr std::size_t kWindow = 32 * 1024;

// Room for the deflated piece of `input` bytes: zlib's bound, and the sync flush.
std::size_t OutputRoom(std::size_t input) { return compressBound(static_cast<uLong>(input)) + 64; }

}  // namespace

// One block's bytes (the window before them first) and its deflated piece, sized for the
// blocks of the file (a small file's slot no larger than the file). They are wiped when the slot
// goes: a sealed entry's plaintext passes through here.
struct BlockDeflater::Slot {
  Slot(std::size_t window, std::size_t input)
      : bufferSize(window + input),
        outputRoom(OutputRoom(input)),
        buffer(std::make_unique_for_overwrite<std::uint8_t[]>(bufferSize)),
        output(std::make_unique_for_overwrite<std::uint8_t[]>(outputRoom)) {}
  ~Slot() {
    platform::WipeMemory(buffer.get(), bufferSize);
    platform::WipeMemory(output.get(), outputRoom);
  }
  const std::size_t bufferSize;
  const std::size_t outputRoom;
  std::unique_ptr<std::uint8_t[]> buffer;
  std::unique_ptr<std::uint8_t[]> output;
  std::size_t windowSize = 0;
  std::size_t inputSize = 0;
  std::size_t outputSize = 0;
  std::uint32_t crc = 0;
  bool text = false;
  bool last = false;
  bool ready = false;   // guarded by mutex_ while workers run
  bool failed = false;  // likewise
};

struct BlockDeflater::Deflater {
  Deflater() {
    UseWipedMemory(stream);
    ready = deflateInit2(&stream, kDeflateLevel, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) == Z_OK;
  }
  ~Deflater() {
    if (ready) deflateEnd(&stream);
  }
  Deflater(const Deflater&) = delete;
  Deflater& operator=(const Deflater&) = delete;
  z_stream stream{};
  bool ready = false;
};

BlockDeflater::BlockDeflater(platform::File& source, std::int64_t size, Work work, unsigned workers,
                             std::function<bool()> carryOn)
    : source_(source),
      work_(work),
      carryOn_(std::move(carryOn)),
      left_(size),
      blocks_(std::max<std::int64_t>(1, (size + static_cast<std::int64_t>(kDeflateBlock) - 1) /
                                            static_cast<std::int64_t>(kDeflateBlock))),
      window_(std::make_unique_for_overwrite<std::uint8_t[]>(kWindow)) {
  // One block gains nothing from a worker (and many small files would start as many threads).
  if (blocks_ == 1) workers = 0;
  workers = static_cast<unsigned>(std::min<std::int64_t>(workers, blocks_));
  // Twice the workers: each finds the next block read while the writer takes the last. Without
  // workers one block at a time is all there is.
  const std::int64_t wanted = std::min<std::int64_t>(blocks_, workers == 0 ? 1 : 2 * std::int64_t{workers});
  // Only deflating primes a block with the one before.
  const std::size_t window = blocks_ > 1 && work_ == Work::kDeflate ? kWindow : 0;
  const auto input = static_cast<std::size_t>(std::min<std::int64_t>(size, kDeflateBlock));
  for (std::int64_t i = 0; i < wanted; ++i) slots_.push_back(std::make_unique<Slot>(window, input));
  for (unsigned i = 0; i < workers; ++i) {
    try {
      workers_.emplace_back([this] { RunWorker(); });
    } catch (const std::system_error&) {
      break;  // fewer workers; with none, Next does the work
    }
  }
  if (workers_.empty() && work_ == Work::kDeflate) inlineDeflater_ = std::make_unique<Deflater>();
}

BlockDeflater::~BlockDeflater() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& worker : workers_) worker.join();
  platform::WipeMemory(window_.get(), kWindow);
}

bool BlockDeflater::Process(Slot& slot, Deflater* deflater) {
  const std::uint8_t* input = slot.buffer.get() + slot.windowSize;
  slot.crc = Crc32(0, input, slot.inputSize);
  slot.outputSize = 0;
  slot.text = false;
  if (work_ == Work::kChecksum) return true;
  if (!deflater || !deflater->ready) return false;
  z_stream& z = deflater->stream;
  if (deflateReset(&z) != Z_OK) return false;
  if (slot.windowSize > 0 &&
      deflateSetDictionary(&z, slot.buffer.get(), static_cast<uInt>(slot.windowSize)) != Z_OK) {
    return false;
  }
  z.next_in = const_cast<Bytef*>(input);
  z.avail_in = static_cast<uInt>(slot.inputSize);
  z.next_out = slot.output.get();
  z.avail_out = static_cast<uInt>(slot.outputRoom);
  // A sync flush ends the piece on a byte boundary without a final block, so the next piece
  // continues the stream; the last one ends it.
  const int status = deflate(&z, slot.last ? Z_FINISH : Z_SYNC_FLUSH);
  slot.outputSize = slot.outputRoom - z.avail_out;
  slot.text = z.data_type == Z_TEXT;
  return slot.last ? status == Z_STREAM_END : status == Z_OK && z.avail_in == 0 && z.avail_out > 0;
}

void BlockDeflater::RunWorker() {
  std::unique_ptr<Deflater> deflater;
  if (work_ == Work::kDeflate) deflater = std::make_unique<Deflater>();
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    if (stopping_) return;
    Slot* slot = queue_.front();
    queue_.pop_front();
    lock.unlock();
    const bool ok = Process(*slot, deflater.get());
    lock.lock();
    slot->failed = !ok;
    slot->ready = true;
    done_.notify_all();
  }
}

BlockDeflater::Status BlockDeflater::Fill() {
  const auto count = static_cast<std::int64_t>(slots_.size());
  // The first block alone until it is taken: whether the file is deflated at all is decided on
  // it, and a file that is stored then has no other block deflated, nor read twice.
  const std::int64_t ahead = nextGiven_ == 0 ? 1 : count;
  while (nextRead_ < blocks_ && nextRead_ < nextGiven_ + ahead) {
    if (!carryOn_()) return Status::kStopped;
    Slot& slot = *slots_[static_cast<std::size_t>(nextRead_ % count)];
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(left_, kDeflateBlock));
    std::memcpy(slot.buffer.get(), window_.get(), windowSize_);
    slot.windowSize = windowSize_;
    std::uint8_t* input = slot.buffer.get() + windowSize_;
    const std::int64_t got = want == 0 ? 0 : source_.ReadBlock(input, want);
    if (got < 0) {
      reason_ = source_.LastError();
      return Status::kSourceFailed;
    }
    // Exactly the measured bytes: a file that grows meanwhile adds nothing, one that shrinks fails.
    if (got != static_cast<std::int64_t>(want)) return Status::kSourceChanged;
    left_ -= static_cast<std::int64_t>(want);
    slot.inputSize = want;
    slot.last = nextRead_ == blocks_ - 1;
    // Every block but the last is larger than the window: its end primes the next.
    if (work_ == Work::kDeflate) {
      windowSize_ = std::min(kWindow, want);
      std::memcpy(window_.get(), input + want - windowSize_, windowSize_);
    }
    ++nextRead_;
    if (!workers_.empty()) {
      std::lock_guard lock(mutex_);
      slot.ready = false;
      queue_.push_back(&slot);
      queued_.notify_one();
    }
  }
  return Status::kBlock;
}

BlockDeflater::Status BlockDeflater::Next(Block* block) {
  if (nextGiven_ == blocks_) return Status::kEnd;
  if (const Status filled = Fill(); filled != Status::kBlock) return filled;
  Slot& slot = *slots_[static_cast<std::size_t>(nextGiven_ % static_cast<std::int64_t>(slots_.size()))];
  if (workers_.empty()) {
    if (!Process(slot, inlineDeflater_.get())) return Status::kFailed;
  } else {
    std::unique_lock lock(mutex_);
    done_.wait(lock, [&slot] { return slot.ready; });
    if (slot.failed) return Status::kFailed;
  }
  ++nextGiven_;
  block->input = {slot.buffer.get() + slot.windowSize, slot.inputSize};
  block->output = {slot.output.get(), slot.outputSize};
  block->crc = slot.crc;
  block->text = slot.text;
  return Status::kBlock;
}

}  // namespace tvx::staging
