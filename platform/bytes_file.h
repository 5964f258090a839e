// A file's bytes already in memory, read as a File: a source read whole ahead of its packing is
// packed through the same code as one opened then. Read-only; the bytes stay the caller's.
#pragma once

#include <algorithm>
#include <cstring>
#include <optional>
#include <span>

#include "platform/file_system.h"

namespace tvx::platform {

class BytesFile final : public File {
 public:
  // `bytes` as the file's content, `info` as what its opening found.
  BytesFile(std::span<const std::uint8_t> bytes, const FileInfo& info) : bytes_(bytes), info_(info) {}

  std::int64_t Read(void* buffer, std::size_t size) override {
    const std::size_t n = std::min(size, bytes_.size() - at_);
    if (n > 0) std::memcpy(buffer, bytes_.data() + at_, n);
    at_ += n;
    return static_cast<std::int64_t>(n);
  }
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t offset, SeekFrom from) override {
    const std::int64_t base = from == SeekFrom::kBegin ? 0 : from == SeekFrom::kCurrent ? Tell() : Size();
    const std::int64_t to = base + offset;
    if (to < 0) return false;
    // Past the end reads nothing, as with a file.
    at_ = std::min(static_cast<std::size_t>(to), bytes_.size());
    return true;
  }
  std::int64_t Tell() override { return static_cast<std::int64_t>(at_); }
  std::int64_t Size() override { return static_cast<std::int64_t>(bytes_.size()); }
  std::optional<FileInfo> Info() override { return info_; }
  bool Flush() override { return true; }
  bool Sync() override { return true; }
  bool Close() override { return true; }

 private:
  std::span<const std::uint8_t> bytes_;
  FileInfo info_;
  std::size_t at_ = 0;
};

}  // namespace tvx::platform
