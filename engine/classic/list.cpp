#include "engine/classic/list.h"

#include <algorithm>

#include "engine/classic/shown_text.h"

namespace tvx {
namespace {

constexpr std::int32_t kMaxReserved = 4096;

}  // namespace

ListedEntry Shown(const ClassicListing& listing) {
  ListedEntry shown;
  shown.name = ShownText(listing.name);
  shown.path = ShownText(listing.path);
  shown.size = listing.size;
  shown.timeStamp = listing.timeStamp;
  shown.contentSize = listing.sourceSize;
  return shown;
}

Result ListClassic(OpenedContainer& container, const std::string& path, std::vector<ClassicListing>* entries) {
  if (Result rewound = RewindClassic(container, path); !rewound.ok()) return rewound;
  // The count is bounded by the file's size, which a pipe does not tell: reserve no more than a
  // damaged count could make a lie of.
  entries->reserve(entries->size() + static_cast<std::size_t>(std::min(container.count, kMaxReserved)));
  // Counted, not told: a pipe need not know where it stands.
  std::int64_t recordStart = kFirstRecordOffset;
  for (std::int32_t k = 0; k < container.count; ++k) {
    AesContext cipher;
    EntryRecord record;
    if (Result read = ReadSoundRecord(container, path, cipher, &record); !read.ok()) return read;
    const std::int64_t dataStart = recordStart + kRecordSize;
    recordStart = dataStart + record.storedSize;
    entries->push_back({std::move(record.name), std::move(record.path), static_cast<std::uint32_t>(record.sourceSize),
                        record.timeStamp, record.kind, record.sourceSize, record.dataSize, dataStart});
    // Data cut off at the end of the last entry is not noticed here: the seek may pass the end.
    if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) {
      return Result::Failure(ResultKind::kDamaged, path);
    }
  }
  return Result::Ok();
}

}  // namespace tvx
