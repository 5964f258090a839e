/*
 * Turns an opened file into a classic container ready for reading, in two steps. AttachClassic
 * takes the file once its marker is classic, and UnlockClassic derives the keys, reads the header
 * and bounds its record count. The helpers after them serve the readers. RewindClassic returns the
 * file to the first record between operations on one handle, and ReadSoundRecord reads the next
 * record and rejects sizes the format could not have written. Every function works through the
 * same OpenedContainer, whose file position carries over from one call to the next.
 */
#include "engine/classic/reader.h"

#include <cstring>
#include <limits>

namespace tvx {

Result AttachClassic(std::unique_ptr<platform::File> file, std::int64_t size, const std::uint8_t* marker,
                     std::size_t markerCount, const std::string& path, OpenedContainer* out) {
  // On kNotContainer, `file` is destroyed when this call returns and `out` is left as it was.
  if (ClassifyMarker(marker, markerCount) != MarkerKind::kClassic) return Result::Failure(ResultKind::kNotContainer, path);
  out->file = std::move(file);
  out->size = size;
  std::memcpy(out->marker, marker, kMarkerSize);
  return Result::Ok();
}

Result UnlockClassic(OpenedContainer* container, const std::string& path, const Password& password) {
  using enum ResultKind;
  OpenedContainer* out = container;
  // The keys are stored before the header is checked, so they stay in the container even when the
  // password proves wrong.
  out->keys = DeriveKeyAndIv(password.narrow());
  std::int64_t count = 0;
  switch (ReadContainerHeader(*out->file, out->keys, &count, out->header)) {
    case ReadStatus::kOk: break;
    case ReadStatus::kUnreadable: return Result::Failure(kDamaged, path);
    case ReadStatus::kWrongPassword: return Result::Failure(kWrongPassword, path);
  }
  // Every record takes 592 bytes, so the file's length bounds the count before anything is
  // allocated or looped over for it.
  if (count > (out->size - kFirstRecordOffset) / kRecordSize) return Result::Failure(kDamaged, path);
  // The file bound alone could pass more than int32 holds on a file past about 1.27 TB (2147483647
  // records of 592 bytes), so the narrowing is guarded too.
  if (count > std::numeric_limits<std::int32_t>::max()) return Result::Failure(kDamaged, path);
  out->count = static_cast<std::int32_t>(count);
  return Result::Ok();
}

Result RewindClassic(OpenedContainer& container, const std::string& path) {
  // Where the file is already there (the first operation, or a pipe), nothing moves.
  if (container.file->Tell() == kFirstRecordOffset) return Result::Ok();
  if (!container.file->Seek(kFirstRecordOffset, platform::SeekFrom::kBegin)) {
    return Result::Failure(ResultKind::kCannotRead, path, container.file->LastError());
  }
  return Result::Ok();
}

bool HasSoundSizes(const EntryRecord& record) {
  // The data size is bounded before StoredSizeFor rounds it. A zipped entry's source size is left
  // for its archive to confirm.
  return record.sourceSize >= 0 && record.dataSize >= 0 && record.dataSize <= kMaxStoredNumber &&
         record.storedSize == StoredSizeFor(record.dataSize) &&
         (record.kind != EntryKind::kPlain || record.sourceSize == record.dataSize);
}

std::int64_t BytesLeft(OpenedContainer& container) {
  std::int64_t here = container.file->Tell();
  // For example, size 10000 and position 9000 leave 1000. A negative Tell (position unknown)
  // counts as nothing left, so any later stored size seems cut off.
  return here < 0 || here > container.size ? 0 : container.size - here;
}

Result ReadSoundRecord(OpenedContainer& container, const std::string& path, AesContext& context,
                       EntryRecord* record) {
  // A short read and unsound sizes both fail as kDamaged, so callers never see a record with sizes
  // out of range.
  if (ReadEntryRecord(*container.file, container.keys, context, record) != ReadStatus::kOk ||
      !HasSoundSizes(*record)) {
    return Result::Failure(ResultKind::kDamaged, path);
  }
  return Result::Ok();
}

}  // namespace tvx
