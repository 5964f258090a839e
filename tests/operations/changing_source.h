// A FileSystem for tests whose files change while they are read: a file that grows (reads go on
// past its end) or one that claims another size than it has (as one that grows or shrinks between
// its measurement and its reading). Everything else goes to the real file system. Set up before
// the code under test runs; not thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tvx::testing {

class ChangingSourceFileSystem final : public platform::FileSystem {
 public:
  // Files opened for reading whose path ends with `suffix` change as set below.
  explicit ChangingSourceFileSystem(std::string suffix) : suffix_(std::move(suffix)), scoped_(*this) {}

  std::int64_t growBy = 0;         // bytes that appear behind the end while the file is read
  std::int64_t reportedSize = -1;  // the size Size() answers instead of the truth, when set

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    auto file = real().OpenForRead(path, error, buffer);
    if (!file || !path.ends_with(suffix_)) return file;
    return std::make_unique<ChangingFile>(std::move(file), growBy, reportedSize);
  }
  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error,
                                         std::size_t buffer) override {
    return real().Create(path, error, buffer);
  }
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer) override {
    return real().CreateNew(path, error, buffer);
  }
  platform::Error Remove(const std::string& path) override { return real().Remove(path); }
  platform::Error Rename(const std::string& from, const std::string& to) override { return real().Rename(from, to); }
  platform::Error CreateDirectory(const std::string& path) override { return real().CreateDirectory(path); }
  std::optional<platform::FileInfo> Stat(const std::string& path) override { return real().Stat(path); }
  std::uint64_t FreeSpace(const std::string& path) override { return real().FreeSpace(path); }
  platform::Error SyncDirectory(const std::string& folder) override { return real().SyncDirectory(folder); }

 private:
  class ChangingFile final : public platform::File {
   public:
    ChangingFile(std::unique_ptr<platform::File> file, std::int64_t growBy, std::int64_t reportedSize)
        : file_(std::move(file)), growBy_(growBy), reportedSize_(reportedSize) {}
    std::int64_t Read(void* buffer, std::size_t size) override {
      std::int64_t n = file_->Read(buffer, size);
      if (n < 0 || static_cast<std::size_t>(n) == size || growBy_ <= 0) return n;
      std::int64_t extra = std::min(static_cast<std::int64_t>(size) - n, growBy_);
      std::memset(static_cast<char*>(buffer) + n, 'G', static_cast<std::size_t>(extra));
      growBy_ -= extra;
      return n + extra;
    }
    bool Write(const void* buffer, std::size_t size) override { return file_->Write(buffer, size); }
    bool Seek(std::int64_t offset, platform::SeekFrom from) override { return file_->Seek(offset, from); }
    std::int64_t Tell() override { return file_->Tell(); }
    std::int64_t Size() override { return reportedSize_ >= 0 ? reportedSize_ : file_->Size(); }
    bool Flush() override { return file_->Flush(); }
    bool Sync() override { return file_->Sync(); }
    bool Close() override { return file_->Close(); }

   private:
    std::unique_ptr<platform::File> file_;
    std::int64_t growBy_;
    std::int64_t reportedSize_;
  };

  static platform::FileSystem& real() { return platform::RealFileSystem(); }

  std::string suffix_;
  platform::ScopedFileSystem scoped_;
};

}  // namespace tvx::testing
