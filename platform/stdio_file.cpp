/*
 * Wraps a C stream as a File. Reads, writes and seeks go through stdio, and Failed turns errno
 * into last_error_, which LastError reports. Calls that act on the file beneath the stream (sync,
 * truncate, permissions, owner, times) flush first, so the file holds every byte written, then
 * call the per-system helpers. Close ends the stream once; after it, every other call fails
 * because the stream is null.
 */
#include "platform/stdio_file.h"

#include <cstring>
#include <limits>

namespace tvx::platform {

Error FromErrno(int e) {
  switch (e) {
    case 0: return Error::kOk;
    case ENOENT:
    case ENOTDIR: return Error::kNotFound;
    case EACCES:
    case EPERM: return Error::kPermission;
    case EROFS: return Error::kReadOnly;
    case ENAMETOOLONG: return Error::kNameTooLong;
    case EEXIST: return Error::kExists;
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
    // EFBIG, a write past the file-size limit, counts as a full disk too.
    case EFBIG: return Error::kNoSpace;
    case EISDIR: return Error::kIsDirectory;
    case ELOOP: return Error::kLink;  // O_NOFOLLOW met a symbolic link
    default: return Error::kIo;
  }
}

std::size_t FittingBuffer(std::uint64_t fileSize) {
  constexpr std::uint64_t kPage = 4096;
  // Example: 5000 bytes gives 1 + 1 = 2 pages, a buffer of 8192; 4096 bytes also gives 2 pages,
  // and an empty file gives one page.
  const std::uint64_t pages = fileSize / kPage + 1;
  // When pages * kPage would overflow size_t, the largest size_t is returned instead.
  return pages > (std::numeric_limits<std::size_t>::max() / kPage) ? std::numeric_limits<std::size_t>::max()
                                                                   : static_cast<std::size_t>(pages * kPage);
}

StdioFile::StdioFile(std::FILE* stream, const char* mode, std::size_t buffer_size)
    : stream_(stream),
      buffer_size_(buffer_size),
      writable_(mode[0] != 'r' || std::strchr(mode, '+') != nullptr) {
  if (buffer_size > 0) {
    // Not zeroed: a small file touches only the pages it fills, and every open costs no memset.
    buffer_ = std::make_unique_for_overwrite<char[]>(buffer_size);
    // setvbuf must come before any other operation on the stream, so it runs here, as soon as the
    // stream is taken over.
    std::setvbuf(stream_, buffer_.get(), _IOFBF, buffer_size);
  }
}

StdioFile::~StdioFile() { Close(); }

std::int64_t StdioFile::Read(void* buffer, std::size_t size) {
  if (!stream_) return -1;
  std::size_t n = std::fread(buffer, 1, size, stream_);
  // A short count alone may just be the end of the file; only a stream error makes it a failure,
  // so a read at the end returns 0.
  if (n < size && std::ferror(stream_)) return Failed(-1);
  return static_cast<std::int64_t>(n);
}

bool StdioFile::Write(const void* buffer, std::size_t size) {
  if (!stream_) return false;
  // Some C libraries (Windows') would buffer the bytes and fail only when they are flushed.
  if (!writable_) {
    last_error_ = Error::kPermission;
    return false;
  }
  // A zero-length write succeeds without calling fwrite; a short fwrite records errno's reason and
  // returns false.
  return size == 0 || std::fwrite(buffer, 1, size, stream_) == size || Failed(false);
}

bool StdioFile::Seek(std::int64_t offset, SeekFrom from) {
  if (!stream_) return false;
  int whence = from == SeekFrom::kBegin ? SEEK_SET : from == SeekFrom::kCurrent ? SEEK_CUR : SEEK_END;
  return SeekStream(stream_, offset, whence) || Failed(false);
}

std::int64_t StdioFile::Tell() { return stream_ ? TellStream(stream_) : -1; }

std::int64_t StdioFile::Size() {
  // Seeks to the end and back to where it was, so on success the position is unchanged.
  std::int64_t here = Tell();
  if (here < 0 || !Seek(0, SeekFrom::kEnd)) return -1;
  std::int64_t end = Tell();
  if (!Seek(here, SeekFrom::kBegin)) return -1;
  return end;
}

bool StdioFile::Flush() { return stream_ && (std::fflush(stream_) == 0 || Failed(false)); }

bool StdioFile::Sync() {
  if (!Flush()) return false;
  // The helper expects a flushed stream: bytes still in the stdio buffer are not yet in the file.
  const Error why = SyncStream(stream_);
  if (why == Error::kOk) return true;
  last_error_ = why;
  return false;
}

bool StdioFile::Truncate(std::int64_t size) {
  if (!Flush()) return false;
  const Error why = TruncateStream(stream_, size);
  if (why == Error::kOk) return true;
  last_error_ = why;
  return false;
}

// The data written so far goes out first: on some systems a write that follows the change of
// time would undo it.
Error StdioFile::SetPermissions(std::uint32_t permissions) {
  // A failed Flush has left its reason in last_error_, which is returned; a closed stream gives
  // kIo.
  if (!stream_ || !Flush()) return stream_ ? last_error_ : Error::kIo;
  return SetStreamPermissions(stream_, permissions);
}

Error StdioFile::SetOwner(std::uint32_t owner, std::uint32_t group) {
  if (!stream_ || !Flush()) return stream_ ? last_error_ : Error::kIo;
  return SetStreamOwner(stream_, owner, group);
}

Error StdioFile::SetTimes(std::int64_t seconds) {
  if (!stream_ || !Flush()) return stream_ ? last_error_ : Error::kIo;
  return SetStreamTimes(stream_, seconds);
}

bool StdioFile::Close() {
  if (!stream_) return true;
  // The stream is dropped even when fclose fails, so a second Close, including the destructor's,
  // returns true without closing again.
  bool ok = std::fclose(stream_) == 0 || Failed(false);
  stream_ = nullptr;
  return ok;
}

}  // namespace tvx::platform
