/*
 * Opens a container for reading and leaves it just after the header, with the marker, keys, header
 * and entry count filled in. Returns 0, -1 when it is unreadable or not a container, -2 for the
 * legacy format and -3 for a wrong password. The helpers then guard each record's sizes against
 * the bytes left in the file.
 */
#include "engine/container_reader.h"

#include <cstring>
#include <limits>

namespace tvx {

std::int32_t OpenContainerForReading(const std::string& path, const std::string& password,
                                     OpenedContainer* out, std::size_t bufferSize) {
  out->file = platform::Fs().OpenForRead(path, nullptr, bufferSize);
  if (!out->file) return -1;
  out->size = out->file->Size();
  if (out->size < 0) return -1;
  std::int64_t n = out->file->Read(out->marker, kMarkerSize);
  // A failed read counts as zero bytes, so a short or failing file is classified by what it gave.
  switch (ClassifyMarker(out->marker, n < 0 ? 0 : static_cast<std::size_t>(n))) {
    case MarkerKind::kCurrent: break;
    case MarkerKind::kLegacy: return -2;
    case MarkerKind::kUnreadable:
    case MarkerKind::kNotContainer: return -1;
  }
  out->keys = DeriveKeyAndIv(password);
  std::int64_t count = 0;
  switch (ReadContainerHeader(*out->file, out->keys, &count, out->header)) {
    case ReadStatus::kOk: break;
    case ReadStatus::kUnreadable: return -1;
    case ReadStatus::kWrongPassword: return -3;
  }
  // Every record takes 592 bytes, so the file's length bounds the count before anything is
  // allocated or looped over for it.
  if (count > (out->size - kFirstRecordOffset) / kRecordSize) return -1;
  if (count > std::numeric_limits<std::int32_t>::max()) return -1;
  out->count = static_cast<std::int32_t>(count);
  return 0;
}

bool HasSoundSizes(const EntryRecord& record) {
  // The stored size must be the padded size of the data.
  return record.sourceSize >= 0 && record.dataSize >= 0 && record.dataSize <= kMaxStoredNumber &&
         record.storedSize == StoredSizeFor(record.dataSize);
}

std::int64_t BytesLeft(OpenedContainer& container) {
  std::int64_t here = container.file->Tell();
  // A failed Tell or a position past the end gives 0, so any later stored size is treated as cut
  // off.
  return here < 0 || here > container.size ? 0 : container.size - here;
}

}  // namespace tvx
