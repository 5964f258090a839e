/*
 * Moves writing to a background thread over a fixed pool of kBlocks buffers: the writer fills one,
 * HandOver queues it and takes a free one, and Run writes queued blocks in order to the target and
 * returns each to the pool. Every buffer is always filling, queued or free, so the queue never
 * outgrows what the constructor reserved.
 */
#include "engine/output/write_behind.h"

#include <algorithm>
#include <cstring>
#include <system_error>
#include <utility>

namespace tvx {

std::unique_ptr<WriteBehindFile> WriteBehindFile::Start(platform::File& target) {
  std::unique_ptr<WriteBehindFile> file(new WriteBehindFile(target));
  try {
    // The thread gets a raw pointer; the object owns the thread and joins it, so the pointer
    // outlives it.
    file->thread_ = std::thread([raw = file.get()] { raw->Run(); });
  } catch (const std::system_error&) {
    // The unique_ptr frees the object here; thread_ was never started, so the destructor joins
    // nothing.
    return nullptr;
  }
  return file;
}

WriteBehindFile::WriteBehindFile(platform::File& target) : target_(target) {
  filling_ = std::make_unique_for_overwrite<std::uint8_t[]>(kBlock);
  for (std::size_t i = 1; i < kBlocks; ++i) free_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kBlock));
  queue_.reserve(kBlocks);
}

WriteBehindFile::~WriteBehindFile() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_one();
  if (thread_.joinable()) thread_.join();
}

void WriteBehindFile::Run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
    // Once stopping, any blocks still queued are dropped unwritten.
    if (stopping_) return;
    if (!failed_) {
      const std::uint8_t* bytes = queue_.front().bytes.get();
      const std::size_t size = queue_.front().size;
      // Unlocked so the writer fills the next block meanwhile; the block stays first in queue_, so
      // nothing reuses it.
      lock.unlock();
      const bool ok = target_.WriteBlock(bytes, size);
      lock.lock();
      failed_ = !ok;  // the blocks after it are dropped, so the file never has a gap
    }
    free_.push_back(std::move(queue_.front().bytes));
    queue_.erase(queue_.begin());
    written_.notify_one();
  }
}

bool WriteBehindFile::HandOver(std::unique_lock<std::mutex>& lock) {
  queue_.push_back({std::move(filling_), filled_});
  filled_ = 0;
  queued_.notify_one();
  // With two blocks this waits until the thread has finished the previous one.
  written_.wait(lock, [this] { return failed_ || !free_.empty(); });
  if (failed_) return false;
  filling_ = std::move(free_.back());
  free_.pop_back();
  return true;
}

bool WriteBehindFile::Write(const void* buffer, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    const std::size_t n = std::min(size, kBlock - filled_);
    std::memcpy(filling_.get() + filled_, bytes, n);
    filled_ += n;
    bytes += n;
    size -= n;
    if (filled_ == kBlock) {
      std::unique_lock lock(mutex_);
      if (!HandOver(lock)) return false;
    }
  }
  return true;
}

bool WriteBehindFile::Flush() {
  std::unique_lock lock(mutex_);
  if (filled_ > 0 && !HandOver(lock)) return false;
  written_.wait(lock, [this] { return queue_.empty(); });
  return !failed_;
}

platform::Error WriteBehindFile::LastError() const {
  std::lock_guard lock(mutex_);
  return failed_ ? target_.LastError() : platform::Error::kIo;
}

}  // namespace tvx
