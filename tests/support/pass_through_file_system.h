// Bases for test file systems that change one thing and pass everything else to the real file
// system: override the calls that differ.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "platform/file_system.h"

namespace tvx::testing {

// Passes each call to the wrapped file. A subclass overrides the calls it changes and uses inner()
// to reach the wrapped file.
class PassThroughFile : public platform::File {
 public:
  // Owns the wrapped file, which is destroyed with this object.
  explicit PassThroughFile(std::unique_ptr<platform::File> file) : file_(std::move(file)) {}
  std::int64_t Read(void* buffer, std::size_t size) override { return file_->Read(buffer, size); }
  bool Write(const void* buffer, std::size_t size) override { return file_->Write(buffer, size); }
  bool Seek(std::int64_t offset, platform::SeekFrom from) override { return file_->Seek(offset, from); }
  std::int64_t Tell() override { return file_->Tell(); }
  std::int64_t Size() override { return file_->Size(); }
  bool Flush() override { return file_->Flush(); }
  bool Sync() override { return file_->Sync(); }
  bool Close() override { return file_->Close(); }

 protected:
  // The reference is valid only while this object lives.
  platform::File& inner() { return *file_; }

 private:
  std::unique_ptr<platform::File> file_;
};

// Passes the calls listed here to platform::RealFileSystem(); a subclass overrides the ones it
// changes.
class PassThroughFileSystem : public platform::FileSystem {
 public:
  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    return real().OpenForRead(path, error, buffer);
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

 protected:
  // Every instance, and every subclass, reaches the same real file system, and this class holds no
  // state of its own.
  static platform::FileSystem& real() { return platform::RealFileSystem(); }
};

}  // namespace tvx::testing
