// The compressed entries of one encryption. Each is a one-item zip archive enciphered as the
// entry's data, written straight into the container: no archive is ever a file of its own. Files
// up to a few MiB are packed ahead, in memory, by a pool of workers (one per core) and written in
// their order; the bytes in flight are bounded whatever the sizes. A larger file streams into the
// container, deflated in blocks by a pool of its own, its record written once its size is known.
// Created, used and destroyed by one thread (the encryption's); the workers are its own.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "engine/classic/encrypt.h"
#include "engine/cipher/key_derivation.h"
#include "engine/operation_context.h"
#include "engine/progress_counter.h"
#include "engine/result.h"
#include "staging/byte_stream.h"

namespace tvx {

// Bytes of packed archives that may wait in memory at once, and the largest file packed ahead
// (larger ones stream). Chosen so that peak memory stays far under 64 MiB.
inline constexpr std::int64_t kPackedBytesInFlight = 32 << 20;
inline constexpr std::int64_t kLargestPackedAhead = 8 << 20;

class CompressedEntries {
 public:
  struct Job {
    std::string path;
    std::int64_t plannedSize;  // as measured before the container was begun
  };
  // Starts the workers (`workers` of them; 0: one per core) for the jobs that are packed ahead.
  CompressedEntries(const OperationContext& context, std::vector<Job> jobs, unsigned workers = 0);
  // Stops the workers within one block of their work and waits for them.
  ~CompressedEntries();
  CompressedEntries(const CompressedEntries&) = delete;
  CompressedEntries& operator=(const CompressedEntries&) = delete;

  // Writes job `index` (in order: each job once, lowest first) as the entry of `source` at the
  // output's position: record, archive, padding. Reports FileStarted with `position` first, and
  // progress in bytes of the file as it is packed. Fails with kCannotRead, kSourceChanged or
  // kTooLarge naming the source, kCannotWrite naming `outputPath`, or kCancelled.
  Result Write(std::size_t index, std::size_t position, const EncryptSource& source, platform::File& output,
               const std::string& outputPath, const KeyAndIv& keys, ProgressCounter& progress);

 private:
  struct Packed {
    bool done = false;
    bool streamInstead = false;  // grew past what it was allowed in memory
    Result failure;
    std::int64_t sourceSize = 0;
    std::int64_t reserved = 0;
    std::unique_ptr<staging::MemoryByteStream> archive;
  };

  void Work();
  // Waits for job `index`'s archive, packing it here when no worker will; polls for a cancel.
  Result Await(std::size_t index, Packed* packed);

  const OperationContext& context_;
  std::vector<Job> jobs_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Packed> packed_;          // by job; guarded by mutex_
  std::size_t nextJob_ = 0;             // the next job a worker may claim; guarded by mutex_
  std::int64_t inFlight_ = 0;           // bytes reserved by claimed, unwritten jobs; guarded
  bool stopping_ = false;               // guarded by mutex_
  std::atomic<bool> stop_{false};       // read by the workers between blocks
  std::vector<std::thread> workers_;
};

}  // namespace tvx
