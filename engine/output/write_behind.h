// A file's writes handed to a thread of their own: the writer gathers them into blocks as large
// as a real file moves straight to the system (kBlock), and the thread writes each block while
// the writer goes on. For a container of many small entries, whose writing costs the packing
// thread about as much as their encryption. Only Write and Flush are offered: nothing else of the
// target is touched while blocks are under way, and the caller takes the target back once Flush
// has returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace tvx {

class WriteBehindFile final : public platform::File {
 public:
  static constexpr std::size_t kBlock = platform::kDefaultFileBuffer;
  // One block filling while the other is written.
  static constexpr std::size_t kBlocks = 2;

  // Null where no thread could be started: the caller then writes to `target` itself.
  static std::unique_ptr<WriteBehindFile> Start(platform::File& target);
  // Stops the thread; a block not handed over yet is not written.
  ~WriteBehindFile() override;
  WriteBehindFile(const WriteBehindFile&) = delete;
  WriteBehindFile& operator=(const WriteBehindFile&) = delete;

  // False once a block failed: what was written after it is not written.
  bool Write(const void* buffer, std::size_t size) override;
  // Hands over what is gathered and waits until every block is written (not the target's Flush):
  // false when any failed. The target is the caller's again until the next Write.
  bool Flush() override;
  platform::Error LastError() const override;

  std::int64_t Read(void*, std::size_t) override { return -1; }
  bool Seek(std::int64_t, platform::SeekFrom) override { return false; }
  std::int64_t Tell() override { return -1; }
  std::int64_t Size() override { return -1; }
  bool Sync() override { return false; }
  bool Close() override { return Flush(); }

 private:
  explicit WriteBehindFile(platform::File& target);
  void Run();
  // Queues the block being filled and takes a free one, waiting for it; false once a block failed.
  bool HandOver(std::unique_lock<std::mutex>& lock);

  platform::File& target_;
  std::vector<std::unique_ptr<std::uint8_t[]>> free_;  // guarded by mutex_, as are those below
  struct Queued {
    std::unique_ptr<std::uint8_t[]> bytes;
    std::size_t size;
  };
  std::vector<Queued> queue_;  // in order; the thread's block stays first until it is written
  bool failed_ = false;
  bool stopping_ = false;
  mutable std::mutex mutex_;
  std::condition_variable queued_;   // a block to write, or the thread is to stop
  std::condition_variable written_;  // a block is free again, or one failed
  std::unique_ptr<std::uint8_t[]> filling_;  // the writer's own
  std::size_t filled_ = 0;
  std::thread thread_;
};

}  // namespace tvx
