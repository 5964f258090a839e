// A file system for tests that notes the permissions each new file has when its first byte is
// written: files that will hold plaintext must be private before it arrives.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "platform/file_system_wrapper.h"
#include "platform/file_system.h"

namespace tvx::testing {

class PermissionsAtFirstWrite final : public platform::FileSystemWrapper {
 public:
  PermissionsAtFirstWrite() : FileSystemWrapper(platform::RealFileSystem()) {}

  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer) override {
    auto file = target().CreateNew(path, error, buffer);
    if (!file) return file;
    return std::make_unique<Watched>(std::move(file), *this, path);
  }

  std::map<std::string, std::uint32_t> seen;  // path: permissions at the first write

 private:
  class Watched final : public platform::FileWrapper {
   public:
    Watched(std::unique_ptr<platform::File> file, PermissionsAtFirstWrite& owner, std::string path)
        : FileWrapper(std::move(file)), owner_(owner), path_(std::move(path)) {}
    bool Write(const void* buffer, std::size_t size) override {
      if (size > 0 && !owner_.seen.count(path_)) owner_.seen[path_] = owner_.Stat(path_)->permissions;
      return target().Write(buffer, size);
    }

   private:
    PermissionsAtFirstWrite& owner_;
    std::string path_;
  };
};

}  // namespace tvx::testing
