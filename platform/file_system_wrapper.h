// Forwarding bases for file systems that change a few calls of another one (fault injection,
// recording, a slow disk): every call goes to the wrapped object unless a subclass overrides it.
// Thread-safety is that of the wrapped object.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>
#include <utility>

#include "platform/file_system.h"

namespace tvx::platform {

class FileWrapper : public File {
 public:
  explicit FileWrapper(std::unique_ptr<File> target) : target_(std::move(target)) {}

  std::int64_t Read(void* buffer, std::size_t size) override { return target_->Read(buffer, size); }
  bool Write(const void* buffer, std::size_t size) override { return target_->Write(buffer, size); }
  bool Seek(std::int64_t offset, SeekFrom from) override { return target_->Seek(offset, from); }
  std::int64_t Tell() override { return target_->Tell(); }
  std::int64_t Size() override { return target_->Size(); }
  std::optional<FileInfo> Info() override { return target_->Info(); }
  bool Flush() override { return target_->Flush(); }
  bool Sync() override { return target_->Sync(); }
  bool Truncate(std::int64_t size) override { return target_->Truncate(size); }
  bool Close() override { return target_->Close(); }
  Error LastError() const override { return target_->LastError(); }
  // Copies through this file's own Read and Write, so an override of either sees the bytes.
  std::int64_t CopyFrom(File& source, std::int64_t size) override { return File::CopyFrom(source, size); }
  Error SetPermissions(std::uint32_t permissions) override { return target_->SetPermissions(permissions); }
  Error SetOwner(std::uint32_t owner, std::uint32_t group) override { return target_->SetOwner(owner, group); }
  Error SetTimes(std::int64_t seconds) override { return target_->SetTimes(seconds); }

  // The wrapped file, for the file system that made it (FileSystemWrapper::LinkBelow).
  File& wrapped() { return *target_; }

 protected:
  File& target() { return *target_; }

 private:
  std::unique_ptr<File> target_;
};

class FileSystemWrapper : public FileSystem {
 public:
  explicit FileSystemWrapper(FileSystem& target) : target_(target) {}

  std::unique_ptr<File> OpenForRead(const std::string& path, Error* error, std::size_t buffer_size) override {
    return target_.OpenForRead(path, error, buffer_size);
  }
  std::unique_ptr<File> Create(const std::string& path, Error* error, std::size_t buffer_size) override {
    return target_.Create(path, error, buffer_size);
  }
  std::unique_ptr<File> CreateNew(const std::string& path, Error* error, std::size_t buffer_size) override {
    return target_.CreateNew(path, error, buffer_size);
  }
  std::unique_ptr<File> OpenForUpdate(const std::string& path, Error* error, std::size_t buffer_size) override {
    return target_.OpenForUpdate(path, error, buffer_size);
  }
  Error Remove(const std::string& path) override { return target_.Remove(path); }
  Error Rename(const std::string& from, const std::string& to) override { return target_.Rename(from, to); }
  Error CreateDirectory(const std::string& path) override { return target_.CreateDirectory(path); }
  std::optional<FileInfo> Stat(const std::string& path) override { return target_.Stat(path); }
  std::optional<FileInfo> LinkStat(const std::string& path) override { return target_.LinkStat(path); }
  std::optional<std::vector<std::string>> ListFolder(const std::string& path, Error* error) override {
    return target_.ListFolder(path, error);
  }
  std::uint64_t FreeSpace(const std::string& path) override { return target_.FreeSpace(path); }
  Error SyncDirectory(const std::string& folder) override { return target_.SyncDirectory(folder); }
  bool SyncsWholeFileSystem() override { return target_.SyncsWholeFileSystem(); }
  Error SyncFileSystem(const std::string& folder) override { return target_.SyncFileSystem(folder); }
  Error SetPermissions(const std::string& path, std::uint32_t permissions) override {
    return target_.SetPermissions(path, permissions);
  }
  Error SetTimes(const std::string& path, std::int64_t seconds) override { return target_.SetTimes(path, seconds); }
  Error SetOwner(const std::string& path, std::uint32_t owner, std::uint32_t group) override {
    return target_.SetOwner(path, owner, group);
  }
  std::unique_ptr<FileLock> LockExclusive(const std::string& path, Error* error) override {
    return target_.LockExclusive(path, error);
  }
  std::optional<std::string> ResolvedPath(const std::string& path, Error* error) override {
    return target_.ResolvedPath(path, error);
  }
  // The calls below a root, RenameNoReplace and CheckReadable are not forwarded: they are made of
  // the calls above (FileSystem's defaults), so that a subclass that overrides those (to fail or
  // record them) sees them too.
  // Files without a name are made of no other call: a wrapper that is to make them says so by
  // forwarding CreateUnnamedBelow; without, its users take the named way, which it sees whole.
  // A file handed back to be named is given to the target as the target made it.
  Error LinkBelow(File& file, const std::string& root, const std::string& relative) override {
    auto* wrapper = dynamic_cast<FileWrapper*>(&file);
    return target_.LinkBelow(wrapper ? wrapper->wrapped() : file, root, relative);
  }

 protected:
  FileSystem& target() { return target_; }

 private:
  FileSystem& target_;
};

}  // namespace tvx::platform
