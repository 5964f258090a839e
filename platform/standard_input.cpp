#include "platform/standard_input.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/unnamed_file.h"

namespace tvx::platform {

// The bytes read from the descriptor so far, shared by the files opened over it.
class ForwardSource {
 public:
  // Enough for a container's marker and header, and a marker check before the operation opens.
  static constexpr std::size_t kKeptHead = 64 * 1024;

  ForwardSource(int fd, StandardInputFileSystem::Mode mode, std::string spoolFolder)
      : fd_(fd), spooled_(mode == StandardInputFileSystem::Mode::kSpooled), spoolFolder_(std::move(spoolFolder)) {}

  // Reads up to `size` bytes at `position`; -1 on an error (*error set).
  std::int64_t ReadAt(std::int64_t position, std::uint8_t* out, std::size_t size, Error* error) {
    if (position < static_cast<std::int64_t>(head_.size())) {
      const std::size_t n = std::min(size, head_.size() - static_cast<std::size_t>(position));
      std::memcpy(out, head_.data() + position, n);
      return static_cast<std::int64_t>(n);
    }
    if (position < consumed_) {
      if (!spool_) return Fail(error, Error::kIo);  // gone: a pipe cannot be read twice
      if (!spool_->Seek(position, SeekFrom::kBegin)) return Fail(error, spool_->LastError());
      const std::int64_t n = spool_->Read(out, static_cast<std::size_t>(std::min<std::int64_t>(size, consumed_ - position)));
      return n < 0 ? Fail(error, spool_->LastError()) : n;
    }
    // Ahead of what was read: the bytes in between are read and passed over (kept when spooling).
    std::uint8_t skipped[16 * 1024];
    while (consumed_ < position) {
      const std::int64_t n = Pull(skipped, static_cast<std::size_t>(std::min<std::int64_t>(sizeof skipped, position - consumed_)), error);
      if (n <= 0) return n;
    }
    return Pull(out, size, error);
  }

  // Reads to the end; the size, or -1 (*error set).
  std::int64_t ReadToEnd(Error* error) {
    std::uint8_t rest[64 * 1024];
    for (;;) {
      const std::int64_t n = Pull(rest, sizeof rest, error);
      if (n < 0) return -1;
      if (n == 0) return consumed_;
    }
  }

  bool spooled() const { return spooled_; }
  bool AtEnd() const { return ended_; }
  std::int64_t consumed() const { return consumed_; }
  int fd() const { return fd_; }

 private:
  static std::int64_t Fail(Error* error, Error why) {
    if (error) *error = why;
    return -1;
  }

  // Reads the next bytes from the descriptor into `out`, keeping them as the mode says.
  std::int64_t Pull(std::uint8_t* out, std::size_t size, Error* error) {
    if (ended_ || size == 0) return 0;
    if (spooled_ && !spool_) {
      spool_ = CreateUnnamedFile(spoolFolder_, error);
      if (!spool_) return -1;
    }
    ssize_t n;
    do {
      n = ::read(fd_, out, size);
    } while (n < 0 && errno == EINTR);
    if (n < 0) return Fail(error, Error::kIo);
    if (n == 0) {
      ended_ = true;
      return 0;
    }
    if (spool_) {
      if (!spool_->Seek(consumed_, SeekFrom::kBegin) || !spool_->Write(out, static_cast<std::size_t>(n))) {
        return Fail(error, spool_->LastError());
      }
    } else if (head_.size() == static_cast<std::size_t>(consumed_) && head_.size() < kKeptHead) {
      const std::size_t keep = std::min(static_cast<std::size_t>(n), kKeptHead - head_.size());
      head_.insert(head_.end(), out, out + keep);
    }
    consumed_ += n;
    return n;
  }

  int fd_;
  bool spooled_;
  std::string spoolFolder_;
  std::vector<std::uint8_t> head_;  // the first bytes (forward-only mode)
  std::unique_ptr<File> spool_;     // every byte (spooled mode)
  std::int64_t consumed_ = 0;
  bool ended_ = false;
};

namespace {

class ForwardFile final : public File {
 public:
  explicit ForwardFile(std::shared_ptr<ForwardSource> source) : source_(std::move(source)) {}

  std::int64_t Read(void* buffer, std::size_t size) override {
    auto* out = static_cast<std::uint8_t*>(buffer);
    std::size_t done = 0;
    while (done < size) {
      const std::int64_t n = source_->ReadAt(position_, out + done, size - done, &error_);
      if (n < 0) return -1;
      if (n == 0) break;
      done += static_cast<std::size_t>(n);
      position_ += n;
    }
    return static_cast<std::int64_t>(done);
  }
  bool Write(const void*, std::size_t) override { return Failed(Error::kPermission); }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    std::int64_t target = offset;
    if (from == SeekFrom::kCurrent) target += position_;
    if (from == SeekFrom::kEnd) {
      if (!source_->spooled()) return Failed(Error::kIo);
      const std::int64_t end = source_->ReadToEnd(&error_);
      if (end < 0) return false;
      target += end;
    }
    if (target < 0) return Failed(Error::kIo);
    // Back to bytes no longer held fails now, not at the next read.
    if (!source_->spooled() && target < source_->consumed() &&
        target >= static_cast<std::int64_t>(ForwardSource::kKeptHead)) {
      return Failed(Error::kIo);
    }
    position_ = target;
    return true;
  }
  std::int64_t Tell() override { return position_; }
  std::int64_t Size() override {
    if (!source_->spooled()) return kUnknownSize;
    return source_->ReadToEnd(&error_);
  }
  bool Flush() override { return true; }
  bool Sync() override { return true; }
  bool Close() override { return true; }
  Error LastError() const override { return error_; }

 private:
  bool Failed(Error why) {
    error_ = why;
    return false;
  }

  std::shared_ptr<ForwardSource> source_;
  std::int64_t position_ = 0;
  Error error_ = Error::kIo;
};

}  // namespace

StandardInputFileSystem::StandardInputFileSystem(FileSystem& target, std::string path, int fd, Mode mode,
                                                 std::string spoolFolder)
    : FileSystemWrapper(target),
      path_(std::move(path)),
      source_(std::make_shared<ForwardSource>(fd, mode, std::move(spoolFolder))) {}

StandardInputFileSystem::~StandardInputFileSystem() = default;

std::unique_ptr<File> StandardInputFileSystem::OpenForRead(const std::string& path, Error* error,
                                                           std::size_t buffer_size) {
  if (path != path_) return FileSystemWrapper::OpenForRead(path, error, buffer_size);
  if (error) *error = Error::kOk;
  return std::make_unique<ForwardFile>(source_);
}

std::optional<FileInfo> StandardInputFileSystem::Stat(const std::string& path) {
  if (path != path_) return FileSystemWrapper::Stat(path);
  struct stat st;
  if (fstat(source_->fd(), &st) != 0) return std::nullopt;
  FileInfo info;
  info.device = static_cast<std::uint64_t>(st.st_dev);
  info.inode = static_cast<std::uint64_t>(st.st_ino);
  info.is_regular = true;  // read as a file: the container's bytes
  info.size = kUnknownSize;
  return info;
}

}  // namespace tvx::platform
