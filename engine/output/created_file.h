// Removes a temporary file that the operation itself created (a staged archive, the new container
// of a delete) on every way out of the operation, unless it is kept.
#pragma once

#include <string>
#include <utility>

#include "platform/file_system.h"

namespace tvx {

class CreatedFile {
 public:
  explicit CreatedFile(platform::FileSystem& fs) : fs_(fs) {}
  CreatedFile(platform::FileSystem& fs, std::string path) : fs_(fs), path_(std::move(path)) {}
  ~CreatedFile() { Remove(); }
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;

  // Takes charge of `path` (removing any file held before).
  void Reset(std::string path) {
    Remove();
    path_ = std::move(path);
  }
  // Removes the file now; kOk when it is gone (or there was none), else why it stays.
  platform::Error Remove() {
    if (path_.empty()) return platform::Error::kOk;
    const platform::Error error = fs_.Remove(path_);
    path_.clear();
    return error;
  }
  // The file stays; nothing is removed later.
  void Keep() { path_.clear(); }
  const std::string& path() const { return path_; }

 private:
  platform::FileSystem& fs_;
  std::string path_;
};

}  // namespace tvx
