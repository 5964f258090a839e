// A FileSystem for tests whose files claim more bytes than they hold, as a source that shrinks
// between its measurement and its reading does. Everything else goes to the real file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tvx::testing {

class ShrinkingSourceFileSystem final : public platform::FileSystem {
 public:
  // Files opened for reading whose path contains `pathPart` report `extra` bytes more than they hold.
  ShrinkingSourceFileSystem(std::string pathPart, std::int64_t extra)
      : pathPart_(std::move(pathPart)), extra_(extra) {}

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    auto file = real().OpenForRead(path, error, buffer);
    if (!file || path.find(pathPart_) == std::string::npos) return file;
    return std::make_unique<LongerFile>(std::move(file), extra_);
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
  platform::Error Rename(const std::string& from, const std::string& to) override {
    return real().Rename(from, to);
  }
  platform::Error CreateDirectory(const std::string& path) override { return real().CreateDirectory(path); }
  std::optional<platform::FileInfo> Stat(const std::string& path) override { return real().Stat(path); }
  std::uint64_t FreeSpace(const std::string& path) override { return real().FreeSpace(path); }
  platform::Error SyncDirectory(const std::string& folder) override { return real().SyncDirectory(folder); }

 private:
  class LongerFile final : public platform::File {
   public:
    LongerFile(std::unique_ptr<platform::File> file, std::int64_t extra)
        : file_(std::move(file)), extra_(extra) {}
    std::int64_t Read(void* buffer, std::size_t size) override { return file_->Read(buffer, size); }
    bool Write(const void* buffer, std::size_t size) override { return file_->Write(buffer, size); }
    bool Seek(std::int64_t offset, platform::SeekFrom from) override { return file_->Seek(offset, from); }
    std::int64_t Tell() override { return file_->Tell(); }
    std::int64_t Size() override {
      const std::int64_t size = file_->Size();
      return size < 0 ? size : size + extra_;
    }
    bool Flush() override { return file_->Flush(); }
    bool Sync() override { return file_->Sync(); }
    bool Close() override { return file_->Close(); }

   private:
    std::unique_ptr<platform::File> file_;
    std::int64_t extra_;
  };

  static platform::FileSystem& real() { return platform::RealFileSystem(); }

  std::string pathPart_;
  std::int64_t extra_;
};

}  // namespace tvx::testing
