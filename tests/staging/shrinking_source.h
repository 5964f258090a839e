// A FileSystem for tests whose files claim more bytes than they hold, as a source that shrinks
// between its measurement and its reading does. Everything else goes to the real file system.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/file_system.h"
#include "platform/file_system_wrapper.h"

namespace tvx::testing {

class ShrinkingSourceFileSystem final : public platform::FileSystemWrapper {
 public:
  // Files opened for reading whose path contains `pathPart` report `extra` bytes more than they hold.
  ShrinkingSourceFileSystem(std::string pathPart, std::int64_t extra)
      : FileSystemWrapper(platform::RealFileSystem()), pathPart_(std::move(pathPart)), extra_(extra) {}

  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error,
                                              std::size_t buffer) override {
    auto file = target().OpenForRead(path, error, buffer);
    if (!file || path.find(pathPart_) == std::string::npos) return file;
    return std::make_unique<LongerFile>(std::move(file), extra_);
  }

 private:
  class LongerFile final : public platform::FileWrapper {
   public:
    LongerFile(std::unique_ptr<platform::File> file, std::int64_t extra)
        : FileWrapper(std::move(file)), extra_(extra) {}
    std::int64_t Size() override {
      const std::int64_t size = target().Size();
      return size < 0 ? size : size + extra_;
    }
    std::optional<platform::FileInfo> Info() override {
      auto info = target().Info();
      if (info) info->size += extra_;
      return info;
    }

   private:
    std::int64_t extra_;
  };

  std::string pathPart_;
  std::int64_t extra_;
};

}  // namespace tvx::testing
