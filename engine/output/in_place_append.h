// Adding bytes at the end of a file in place, safely: what lies after the old end is cut off
// first, the new bytes are written and put on the disk, and only then is the small field that
// makes them part of the file (a count, an offset) rewritten and put on the disk again. Until the
// field is on the disk, a failure puts the file back as it was: the old field, nothing after the
// old end. A crash leaves the old field, or the new one over bytes already on the disk.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

class InPlaceAppend {
 public:
  // Opens the file at `path` for update, refusing a write-protected one (kWriteProtected), and
  // cuts it at `end`, positioned there for the new bytes. Failures: kWriteProtected, kCannotWrite.
  static Result Open(platform::FileSystem& fs, const std::string& path, std::int64_t end,
                     std::unique_ptr<InPlaceAppend>* append);

  platform::File& file() { return *file_; }
  // The failure of a write to the file, with the system's reason.
  Result WriteFailed() const;
  // Puts the file back as it was and returns `failure`.
  Result Undo(Result failure);
  // Puts the new bytes on the disk, then writes `field` at `offset` over `old` (its bytes as the
  // file held them) and puts it on the disk. On a failure the file is put back (Undo) and
  // kCannotWrite returned. The file is then positioned after the field.
  Result Commit(std::int64_t offset, std::span<const std::uint8_t> field, std::span<const std::uint8_t> old);
  // The file, once committed, for reading on.
  std::unique_ptr<platform::File> Release() { return std::move(file_); }

 private:
  InPlaceAppend(std::unique_ptr<platform::File> file, std::string path, std::int64_t end)
      : file_(std::move(file)), path_(std::move(path)), end_(end) {}

  std::unique_ptr<platform::File> file_;
  std::string path_;
  std::int64_t end_;
  std::int64_t fieldAt_ = -1;  // where a new field was written, to put the old one back
  std::span<const std::uint8_t> old_;
};

}  // namespace tvx
