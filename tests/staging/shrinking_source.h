// A FileSystem for tests whose files claim more bytes than they hold, as a source that shrinks
// between its measurement and its reading does. Everything else goes to the real file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "support/pass_through_file_system.h"

namespace tvx::testing {

class ShrinkingSourceFileSystem final : public PassThroughFileSystem {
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

 private:
  class LongerFile final : public PassThroughFile {
   public:
    LongerFile(std::unique_ptr<platform::File> file, std::int64_t extra)
        : PassThroughFile(std::move(file)), extra_(extra) {}
    std::int64_t Size() override {
      const std::int64_t size = inner().Size();
      return size < 0 ? size : size + extra_;
    }

   private:
    std::int64_t extra_;
  };

  std::string pathPart_;
  std::int64_t extra_;
};

}  // namespace tvx::testing
