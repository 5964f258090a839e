#include "engine/output/in_place_append.h"

#include <utility>

#include "engine/output/write_protection.h"

namespace tvx {
namespace {

bool WriteAt(platform::File& file, std::int64_t offset, std::span<const std::uint8_t> bytes) {
  return file.Seek(offset, platform::SeekFrom::kBegin) && file.Write(bytes.data(), bytes.size());
}

}  // namespace

Result InPlaceAppend::Open(platform::FileSystem& fs, const std::string& path, std::int64_t end,
                           std::unique_ptr<InPlaceAppend>* append) {
  // As a delete leaves such a file, so does an add: its owner has said it is not to change.
  if (Result writable = RefuseWriteProtected(fs, path); !writable.ok()) return writable;
  platform::Error reason = platform::Error::kOk;
  std::unique_ptr<platform::File> file = fs.OpenForUpdate(path, &reason);
  if (!file) return Result::Failure(ResultKind::kCannotWrite, path, reason);
  std::unique_ptr<InPlaceAppend> opened(new InPlaceAppend(std::move(file), path, end));
  // Bytes a crashed add left after the end go first, so the file never holds them behind the
  // new ones.
  if (!opened->file_->Truncate(end) || !opened->file_->Seek(end, platform::SeekFrom::kBegin)) {
    return opened->Undo(opened->WriteFailed());
  }
  *append = std::move(opened);
  return Result::Ok();
}

Result InPlaceAppend::WriteFailed() const {
  return Result::Failure(ResultKind::kCannotWrite, path_, file_->LastError());
}

Result InPlaceAppend::Undo(Result failure) {
  if (fieldAt_ >= 0) (void)WriteAt(*file_, fieldAt_, old_);
  (void)file_->Truncate(end_);
  (void)file_->Sync();
  return failure;
}

Result InPlaceAppend::Commit(std::int64_t offset, std::span<const std::uint8_t> field,
                             std::span<const std::uint8_t> old) {
  // The new bytes reach the disk before the field that makes them part of the file.
  if (!file_->Sync()) return Undo(WriteFailed());
  fieldAt_ = offset;
  old_ = old;
  if (!WriteAt(*file_, offset, field) || !file_->Sync()) return Undo(WriteFailed());
  return Result::Ok();
}

}  // namespace tvx
