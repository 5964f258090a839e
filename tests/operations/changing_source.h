// A FileSystem for tests whose files change while they are read: a file that grows (reads go on
// past its end) or one that claims another size than it has (as one that grows or shrinks between
// its measurement and its reading; by name too). Everything else goes to the real file system. Set up before
// the code under test runs; not thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"

namespace tvx::testing {

class ChangingSourceFileSystem final : public platform::FileSystemWrapper {
 public:
  // Files opened for reading whose path ends with `suffix` change as set below.
  explicit ChangingSourceFileSystem(std::string suffix)
      : FileSystemWrapper(platform::RealFileSystem()), suffix_(std::move(suffix)) {}

  std::int64_t growBy = 0;         // bytes that appear behind the end while the file is read
  std::int64_t reportedSize = -1;  // the size Size() answers instead of the truth, when set

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    auto file = target().OpenForRead(path, error, buffer);
    if (!file || !path.ends_with(suffix_)) return file;
    return std::make_unique<ChangingFile>(std::move(file), growBy, reportedSize);
  }
  // The size claimed is claimed by name as well.
  std::optional<platform::FileInfo> Stat(const std::string& path) override {
    auto info = target().Stat(path);
    if (info && path.ends_with(suffix_) && reportedSize >= 0) info->size = reportedSize;
    return info;
  }

 private:
  class ChangingFile final : public platform::FileWrapper {
   public:
    ChangingFile(std::unique_ptr<platform::File> file, std::int64_t growBy, std::int64_t reportedSize)
        : FileWrapper(std::move(file)), growBy_(growBy), reportedSize_(reportedSize) {}
    std::int64_t Read(void* buffer, std::size_t size) override {
      std::int64_t n = target().Read(buffer, size);
      if (n < 0 || static_cast<std::size_t>(n) == size || growBy_ <= 0) return n;
      std::int64_t extra = std::min(static_cast<std::int64_t>(size) - n, growBy_);
      std::memset(static_cast<char*>(buffer) + n, 'G', static_cast<std::size_t>(extra));
      growBy_ -= extra;
      return n + extra;
    }
    std::int64_t Size() override { return reportedSize_ >= 0 ? reportedSize_ : target().Size(); }
    std::optional<platform::FileInfo> Info() override {
      auto info = target().Info();
      if (info && reportedSize_ >= 0) info->size = reportedSize_;
      return info;
    }

   private:
    std::int64_t growBy_;
    std::int64_t reportedSize_;
  };

  std::string suffix_;
};

}  // namespace tvx::testing
