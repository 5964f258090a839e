// Reading many small sources a few ahead of their packing, on threads of their own: for a file of
// a few KiB the system calls that open and read it cost more than its bytes, and the packing
// thread then finds each one read and waiting. Files are read in the order they are taken, at
// most kAhead past the one taken last, into buffers kept for the run. Only where the file system
// reads small files from several threads at once (platform::FileSystem::LooksFromManyThreads)
// and more than one processor is usable; elsewhere nothing is read ahead. Used by one thread, the
// packing one, which reads the next files itself when the one it takes is not read yet.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/file_system.h"

namespace tvx {

class SourceReadAhead {
 public:
  static constexpr std::size_t kAhead = 64;
  // The threads sleep until this many files of the window are taken, then fill it again, each
  // taking up to kRun files at a time: a wake or a turn of the lock for every file would cost
  // more than reading it.
  static constexpr std::size_t kRefill = 32;
  static constexpr std::size_t kRun = 8;
  // Files up to this size are read ahead (1 MiB of buffers in all); for larger ones the calls of
  // their opening weigh little against their bytes, and their packing opens them as before.
  static constexpr std::size_t kSmall = 16 * 1024;

  // The paths are the caller's, and outlive this object.
  SourceReadAhead(platform::FileSystem& fs, std::vector<const std::string*> paths);
  // Stops the threads and wipes the buffers: they held plaintext.
  ~SourceReadAhead();
  SourceReadAhead(const SourceReadAhead&) = delete;
  SourceReadAhead& operator=(const SourceReadAhead&) = delete;

  // paths[index] as read ahead, a file over its bytes valid until the next Take; null where it
  // was not (nothing is read ahead here, the file is large, or anything went wrong): the caller
  // then opens it itself, which also tells why it cannot. Each index is taken once, in
  // increasing order.
  std::unique_ptr<platform::File> Take(std::size_t index);
  // False where nothing is read ahead: every Take is null.
  bool ReadsAhead() const { return !threads_.empty(); }

 private:
  struct Slot;
  void Read();
  // Reads paths[index] into its slot; called by whoever claimed the index, without the lock.
  void ReadInto(std::size_t index);

  platform::FileSystem& fs_;
  const std::vector<const std::string*> paths_;
  std::vector<Slot> slots_;  // path i in slot i % kAhead
  std::mutex mutex_;
  // Each side is woken only when it can go on.
  std::condition_variable room_;   // the window moved on, or the threads are to stop
  std::condition_variable ready_;  // the path waited for is done with
  std::vector<bool> done_;         // per path; guarded by mutex_, as are those below
  std::size_t claimed_ = 0;        // paths a thread has started on
  std::size_t taken_ = 0;          // the index taken last, the window's start
  std::size_t waitingFor_ = SIZE_MAX;  // the index Take waits for
  unsigned idle_ = 0;              // threads waiting for room
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace tvx
