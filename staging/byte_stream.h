// The seekable byte stream the zip library reads and writes an archive through. The layers above
// implement it (an entry's cipher stream inside a container); staging only moves bytes through it,
// so the archive never exists as a file of its own. One stream is used by one thread at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/file_system.h"

namespace tvx::staging {

class ByteStream {
 public:
  virtual ~ByteStream() = default;
  // Reads up to `size` bytes at the position; fewer only at the end; -1 on an error.
  virtual std::int64_t Read(void* buffer, std::size_t size) = 0;
  // Writes all `size` bytes at the position, which may lie before the end (a rewrite).
  virtual bool Write(const void* buffer, std::size_t size) = 0;
  // Positions outside the stream fail.
  virtual bool Seek(std::int64_t offset, platform::SeekFrom from) = 0;
  virtual std::int64_t Tell() = 0;
  // Why the last call that failed did so; kOk when the failure was none of the operating system's.
  virtual platform::Error LastError() const { return platform::Error::kIo; }
};

// A stream in memory, growing as it is written: a packed archive waiting for its turn.
class MemoryByteStream : public ByteStream {
 public:
  std::int64_t Read(void* buffer, std::size_t size) override;
  bool Write(const void* buffer, std::size_t size) override;
  bool Seek(std::int64_t offset, platform::SeekFrom from) override;
  std::int64_t Tell() override { return static_cast<std::int64_t>(position_); }
  platform::Error LastError() const override { return platform::Error::kOk; }

  const std::vector<std::uint8_t>& bytes() const { return bytes_; }
  // Room for `size` bytes without moving them again.
  void Reserve(std::size_t size) { bytes_.reserve(size); }

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t position_ = 0;
};

}  // namespace tvx::staging
