// A file cut into blocks that a pool of workers deflates (or only checksums), handed back in
// order. Each block is primed with the 32 KiB before it and ends on a sync flush, the last one
// final, so the blocks joined make one raw deflate stream of the whole file, whatever the number
// of workers. Used by one thread, which also reads the file; the workers are the object's own.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <span>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace tvx::staging {

// Large enough that priming with the window costs little, small enough that the blocks in
// flight stay a few MiB.
inline constexpr std::size_t kDeflateBlock = 256 * 1024;

class BlockDeflater {
 public:
  enum class Work { kDeflate, kChecksum };
  // Reads exactly `size` bytes of `source` from its position. With `workers` 0 the calling thread
  // does the work itself, in Next; fewer workers start when the system refuses threads.
  // `carryOn` is asked before each read; false stops the reading (kStopped).
  BlockDeflater(platform::File& source, std::int64_t size, Work work, unsigned workers,
                std::function<bool()> carryOn);
  // Stops the workers within one block of their work and waits for them.
  ~BlockDeflater();
  BlockDeflater(const BlockDeflater&) = delete;
  BlockDeflater& operator=(const BlockDeflater&) = delete;

  struct Block {
    std::span<const std::uint8_t> input;   // the file's bytes of the block
    std::span<const std::uint8_t> output;  // their deflate stream's piece; empty for kChecksum
    std::uint32_t crc = 0;                 // CRC-32 of `input`
    bool text = false;                     // zlib took the block's bytes for text
  };
  enum class Status { kBlock, kEnd, kStopped, kSourceFailed, kSourceChanged, kFailed };

  // The next block, valid until the next call (kBlock); kEnd after the last. kSourceFailed (see
  // reason()) and kSourceChanged (the file ended early) come from reading; kFailed from zlib.
  Status Next(Block* block);
  platform::Error reason() const { return reason_; }

 private:
  struct Slot;
  struct Deflater;
  void RunWorker();
  // Reads the blocks that fit into free slots and queues them; kBlock when all went well.
  Status Fill();
  // Checksums and (kDeflate) deflates one block; false when zlib failed.
  bool Process(Slot& slot, Deflater* deflater);

  platform::File& source_;
  const Work work_;
  std::function<bool()> carryOn_;
  std::int64_t left_;              // bytes not yet read
  std::int64_t blocks_;            // in the file; at least 1, the last one final
  std::int64_t nextRead_ = 0;      // block index
  std::int64_t nextGiven_ = 0;
  std::vector<std::unique_ptr<Slot>> slots_;  // block i lives in slot i % size
  std::unique_ptr<std::uint8_t[]> window_;    // the 32 KiB before the block read next
  std::size_t windowSize_ = 0;
  platform::Error reason_ = platform::Error::kOk;

  std::mutex mutex_;
  std::condition_variable queued_;
  std::condition_variable done_;
  std::deque<Slot*> queue_;  // read, waiting for a worker; guarded by mutex_
  bool stopping_ = false;    // guarded by mutex_
  std::vector<std::thread> workers_;
  std::unique_ptr<Deflater> inlineDeflater_;  // the calling thread's, without workers
};

}  // namespace tvx::staging
