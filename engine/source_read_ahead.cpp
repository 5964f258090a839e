#include "engine/source_read_ahead.h"

#include <algorithm>
#include <span>
#include <system_error>
#include <utility>

#include "platform/bytes_file.h"
#include "platform/processors.h"
#include "platform/secrets.h"

namespace tvx {
namespace {

// One processor stays with the packing; more than three readers gain nothing over the file
// system's own locks.
unsigned ReadersFor(platform::FileSystem& fs, std::size_t paths) {
  if (paths < 2 || !fs.LooksFromManyThreads()) return 0;
  return static_cast<unsigned>(std::min<std::size_t>({platform::UsableProcessors() - 1, 3, paths}));
}

}  // namespace

struct SourceReadAhead::Slot {
  std::unique_ptr<std::uint8_t[]> bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kSmall);
  platform::FileInfo info;
  bool read = false;  // the whole file is in `bytes`
};

SourceReadAhead::SourceReadAhead(platform::FileSystem& fs, std::vector<const std::string*> paths)
    : fs_(fs), paths_(std::move(paths)) {
  const unsigned readers = ReadersFor(fs_, paths_.size());
  if (readers == 0) return;
  slots_.resize(kAhead);
  done_.assign(paths_.size(), false);
  try {
    for (unsigned t = 0; t < readers; ++t) threads_.emplace_back([this] { Read(); });
  } catch (const std::system_error&) {
    // Those that started serve; with none, nothing is read ahead.
  }
}

SourceReadAhead::~SourceReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  room_.notify_all();
  for (std::thread& thread : threads_) thread.join();
  for (Slot& slot : slots_) platform::WipeMemory(slot.bytes.get(), kSmall);
}

void SourceReadAhead::ReadInto(std::size_t index) {
  // The slot's last path was taken, and its file dropped, before the window reached this one.
  Slot& slot = slots_[index % kAhead];
  slot.read = fs_.ReadSmallFile(*paths_[index], slot.bytes.get(), kSmall, &slot.info);
}

void SourceReadAhead::Read() {
  std::unique_lock lock(mutex_);
  for (;;) {
    if (!stopping_ && claimed_ < paths_.size() && claimed_ >= taken_ + kAhead) {
      ++idle_;
      room_.wait(lock, [this] {
        return stopping_ || claimed_ >= paths_.size() || claimed_ + kRefill <= taken_ + kAhead;
      });
      --idle_;
    }
    if (stopping_ || claimed_ >= paths_.size()) return;
    const std::size_t first = claimed_;
    const std::size_t end = std::min({first + kRun, taken_ + kAhead, paths_.size()});
    claimed_ = end;
    lock.unlock();
    for (std::size_t index = first; index < end; ++index) ReadInto(index);
    lock.lock();
    for (std::size_t index = first; index < end; ++index) done_[index] = true;
    if (waitingFor_ >= first && waitingFor_ < end) ready_.notify_one();
  }
}

std::unique_ptr<platform::File> SourceReadAhead::Take(std::size_t index) {
  if (threads_.empty()) return nullptr;
  std::unique_lock lock(mutex_);
  taken_ = index;
  // Room to fill: one thread does, taking run after run until the window is full again (a
  // second would find less room than it waits for and sleep again; each wake costs this thread).
  if (idle_ > 0 && claimed_ + kRefill == taken_ + kAhead) room_.notify_one();
  while (!done_[index]) {
    // Rather than sleep until its file is read, this thread reads the next one no thread has
    // started on: where the readers fall behind (as many threads as processors), it shares their
    // work instead of waiting for it.
    if (claimed_ < paths_.size() && claimed_ < taken_ + kAhead) {
      const std::size_t own = claimed_++;
      lock.unlock();
      ReadInto(own);
      lock.lock();
      done_[own] = true;
      continue;
    }
    waitingFor_ = index;
    ready_.wait(lock, [this, index] { return done_[index]; });
    waitingFor_ = SIZE_MAX;
  }
  const Slot& slot = slots_[index % kAhead];
  if (!slot.read) return nullptr;
  return std::make_unique<platform::BytesFile>(
      std::span<const std::uint8_t>(slot.bytes.get(), static_cast<std::size_t>(slot.info.size)), slot.info);
}

}  // namespace tvx
