// The real file systems' File, shared by every system: a C stream with a buffer of its own, for
// reading, writing, positioning and closing. What differs per system (64-bit seek and tell,
// putting the data on the disk, and on POSIX the blocks moved past the buffer) is in the
// system's real_file_system.cpp. A StdioFile is used by one thread at a time.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/file_system.h"

namespace tvx::platform {

// The reason errno gives, as an Error (kOk for 0).
Error FromErrno(int e);

// The size of a read buffer that holds the whole file: its size rounded up to a whole page, and at
// least one page.
std::size_t FittingBuffer(std::uint64_t fileSize);

class StdioFile : public File {
 public:
  // Takes `stream` over, which fdopen opened with `mode`. `buffer_size` 0 keeps the C library's
  // own buffer.
  StdioFile(std::FILE* stream, const char* mode, std::size_t buffer_size);
  ~StdioFile() override;
  StdioFile(const StdioFile&) = delete;
  StdioFile& operator=(const StdioFile&) = delete;

  std::int64_t Read(void* buffer, std::size_t size) override;
  bool Write(const void* buffer, std::size_t size) override;
  bool Seek(std::int64_t offset, SeekFrom from) override;
  std::int64_t Tell() override;
  std::int64_t Size() override;
  bool Flush() override;
  bool Sync() override;
  bool Truncate(std::int64_t size) override;
  bool Close() override;
  Error LastError() const override { return last_error_; }
  Error SetPermissions(std::uint32_t permissions) override;
  Error SetOwner(std::uint32_t owner, std::uint32_t group) override;
  Error SetTimes(std::int64_t seconds) override;

 protected:
  std::FILE* stream() const { return stream_; }
  std::size_t buffer_size() const { return buffer_size_; }
  // Keeps errno's reason for LastError and passes `result` through.
  template <typename T>
  T Failed(T result) {
    last_error_ = errno != 0 ? FromErrno(errno) : Error::kIo;
    return result;
  }

 private:
  std::FILE* stream_;
  std::size_t buffer_size_;  // 0: the C library's own
  bool writable_;
  Error last_error_ = Error::kIo;
  std::unique_ptr<char[]> buffer_;  // declared after stream_ so it outlives the stream's close
};

// Each system's own calls for StdioFile, in its real_file_system.cpp.
// 64-bit fseek (`whence` SEEK_SET, SEEK_CUR or SEEK_END) and ftell.
bool SeekStream(std::FILE* stream, std::int64_t offset, int whence);
std::int64_t TellStream(std::FILE* stream);
// Asks the system to put the flushed stream's data on the disk; kOk, or why not.
Error SyncStream(std::FILE* stream);
// Sets the flushed stream's file to `size` bytes; kOk, or why not.
Error TruncateStream(std::FILE* stream, std::int64_t size);
// The open file's permissions, owner and group, and times (File::SetPermissions, ...); kOk, or why
// not.
Error SetStreamPermissions(std::FILE* stream, std::uint32_t permissions);
Error SetStreamOwner(std::FILE* stream, std::uint32_t owner, std::uint32_t group);
Error SetStreamTimes(std::FILE* stream, std::int64_t seconds);

}  // namespace tvx::platform
