// A FileSystem for tests that passes every call to the real one, except the faults a test arms
// for paths ending in a given text: failing writes, closes or renames, sources that grow while
// they are read, and sizes that lie. Set up before the code under test runs; not thread-safe.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <deque>
#include <optional>
#include <vector>

#include "platform/file_system.h"

namespace tvx::testing {

class FaultyFileSystem : public platform::FileSystem {
 public:
  struct Faults {
    std::string suffix;              // the faults apply to paths ending with this text
    std::int64_t writeLimit = -1;    // writes fail once this many bytes went to the file
    bool failClose = false;          // Close and Sync report lost data
    std::int64_t growBy = 0;         // reads go on for this many bytes past the end
    std::int64_t reportedSize = -1;  // Size() answers this instead of the truth
  };

  FaultyFileSystem() : scoped_(*this) {}

  Faults& Arm(std::string suffix) {
    faults_.push_back({std::move(suffix)});
    return faults_.back();
  }
  void FailRenames() { failRenames_ = true; }
  // Paths passed to Remove, in order.
  const std::vector<std::string>& removed() const { return removed_; }

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    return Wrap(path, real_.OpenForRead(path, error, buffer));
  }
  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error,
                                         std::size_t buffer) override {
    return Wrap(path, real_.Create(path, error, buffer));
  }
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer) override {
    return Wrap(path, real_.CreateNew(path, error, buffer));
  }
  platform::Error Remove(const std::string& path) override {
    removed_.push_back(path);
    return real_.Remove(path);
  }
  platform::Error Rename(const std::string& from, const std::string& to) override {
    return failRenames_ ? platform::Error::kIo : real_.Rename(from, to);
  }
  platform::Error CreateDirectory(const std::string& path) override { return real_.CreateDirectory(path); }
  std::optional<platform::FileInfo> Stat(const std::string& path) override { return real_.Stat(path); }
  std::uint64_t FreeSpace(const std::string& path) override { return real_.FreeSpace(path); }
  platform::Error SyncDirectory(const std::string& folder) override { return real_.SyncDirectory(folder); }

 private:
  class FaultyFile : public platform::File {
   public:
    FaultyFile(std::unique_ptr<platform::File> inner, Faults faults)
        : inner_(std::move(inner)), faults_(std::move(faults)) {}
    std::int64_t Read(void* buffer, std::size_t size) override {
      std::int64_t n = inner_->Read(buffer, size);
      if (n < 0 || static_cast<std::size_t>(n) == size || faults_.growBy <= 0) return n;
      std::size_t extra = std::min<std::size_t>(size - static_cast<std::size_t>(n), static_cast<std::size_t>(faults_.growBy));
      std::memset(static_cast<char*>(buffer) + n, 'G', extra);
      faults_.growBy -= static_cast<std::int64_t>(extra);
      return n + static_cast<std::int64_t>(extra);
    }
    bool Write(const void* buffer, std::size_t size) override {
      if (faults_.writeLimit >= 0 && written_ + static_cast<std::int64_t>(size) > faults_.writeLimit) return false;
      written_ += static_cast<std::int64_t>(size);
      return inner_->Write(buffer, size);
    }
    bool Seek(std::int64_t offset, platform::SeekFrom from) override { return inner_->Seek(offset, from); }
    std::int64_t Tell() override { return inner_->Tell(); }
    std::int64_t Size() override { return faults_.reportedSize >= 0 ? faults_.reportedSize : inner_->Size(); }
    bool Flush() override { return inner_->Flush(); }
    bool Sync() override { return inner_->Sync() && !faults_.failClose; }
    bool Close() override { return inner_->Close() && !faults_.failClose; }

   private:
    std::unique_ptr<platform::File> inner_;
    Faults faults_;
    std::int64_t written_ = 0;
  };

  std::unique_ptr<platform::File> Wrap(const std::string& path, std::unique_ptr<platform::File> file) {
    if (!file) return file;
    for (const Faults& f : faults_) {
      if (path.size() >= f.suffix.size() && path.compare(path.size() - f.suffix.size(), f.suffix.size(), f.suffix) == 0) {
        return std::make_unique<FaultyFile>(std::move(file), f);
      }
    }
    return file;
  }

  platform::FileSystem& real_ = platform::RealFileSystem();
  platform::ScopedFileSystem scoped_;
  std::deque<Faults> faults_;  // Arm hands out references that must stay valid
  bool failRenames_ = false;
  std::vector<std::string> removed_;
};

}  // namespace tvx::testing
