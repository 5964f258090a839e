#include "engine/classic/reader.h"

#include <cstring>
#include <limits>

namespace tvx {

Result OpenContainerForReading(platform::FileSystem& fs, const std::string& path, const std::string& password,
                               OpenedContainer* out, std::size_t bufferSize) {
  using enum ResultKind;
  platform::Error reason = platform::Error::kOk;
  out->file = fs.OpenForRead(path, &reason, bufferSize);
  if (!out->file) return Result::Failure(kCannotRead, path, reason);
  out->size = out->file->Size();
  if (out->size < 0) return Result::Failure(kCannotRead, path, out->file->LastError());
  std::int64_t n = out->file->Read(out->marker, kMarkerSize);
  if (n < 0) return Result::Failure(kCannotRead, path, out->file->LastError());
  switch (ClassifyMarker(out->marker, static_cast<std::size_t>(n))) {
    case MarkerKind::kCurrent: break;
    case MarkerKind::kLegacy: return Result::Failure(kOlderFormat, path);
    case MarkerKind::kUnreadable:
    case MarkerKind::kNotContainer: return Result::Failure(kNotContainer, path);
  }
  out->keys = DeriveKeyAndIv(password);
  std::int64_t count = 0;
  switch (ReadContainerHeader(*out->file, out->keys, &count, out->header)) {
    case ReadStatus::kOk: break;
    case ReadStatus::kUnreadable: return Result::Failure(kDamaged, path);
    case ReadStatus::kWrongPassword: return Result::Failure(kWrongPassword, path);
  }
  // Every record takes 592 bytes, so the file's length bounds the count before anything is
  // allocated or looped over for it.
  if (count > (out->size - kFirstRecordOffset) / kRecordSize) return Result::Failure(kDamaged, path);
  if (count > std::numeric_limits<std::int32_t>::max()) return Result::Failure(kDamaged, path);
  out->count = static_cast<std::int32_t>(count);
  return Result::Ok();
}

bool HasSoundSizes(const EntryRecord& record) {
  return record.sourceSize >= 0 && record.dataSize >= 0 && record.dataSize <= kMaxStoredNumber &&
         record.storedSize == StoredSizeFor(record.dataSize);
}

std::int64_t BytesLeft(OpenedContainer& container) {
  std::int64_t here = container.file->Tell();
  return here < 0 || here > container.size ? 0 : container.size - here;
}

Result ReadSoundRecord(OpenedContainer& container, const std::string& path, AesContext& context,
                       EntryRecord* record) {
  if (ReadEntryRecord(*container.file, container.keys, context, record) != ReadStatus::kOk ||
      !HasSoundSizes(*record)) {
    return Result::Failure(ResultKind::kDamaged, path);
  }
  return Result::Ok();
}

}  // namespace tvx
