// Removes a temporary file that the operation itself created (a staged archive, the new container
// of a delete) on every way out of the operation, unless it is kept.
#pragma once

#include <string>
#include <utility>

#include "platform/file_system.h"

namespace tvx {

class CreatedFile {
 public:
  CreatedFile() = default;
  explicit CreatedFile(std::string path) : path_(std::move(path)) {}
  ~CreatedFile() { Remove(); }
  CreatedFile(const CreatedFile&) = delete;
  CreatedFile& operator=(const CreatedFile&) = delete;

  // Takes charge of `path` (removing any file held before).
  void Reset(std::string path) {
    Remove();
    path_ = std::move(path);
  }
  // Removes the file now; true when it is gone.
  bool Remove() {
    if (path_.empty()) return true;
    bool gone = platform::Fs().Remove(path_) == platform::Error::kOk;
    path_.clear();
    return gone;
  }
  // The file stays; nothing is removed later.
  void Keep() { path_.clear(); }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

}  // namespace tvx
