#include "engine/classic/list.h"

#include <algorithm>

namespace tvx {
namespace {

constexpr std::int32_t kMaxReserved = 4096;

}  // namespace

Result ListClassic(OpenedContainer& container, const std::string& path, std::vector<ListedEntry>* entries) {
  if (Result rewound = RewindClassic(container, path); !rewound.ok()) return rewound;
  // The count is bounded by the file's size, which a pipe does not tell: reserve no more than a
  // damaged count could make a lie of.
  entries->reserve(entries->size() + static_cast<std::size_t>(std::min(container.count, kMaxReserved)));
  for (std::int32_t k = 0; k < container.count; ++k) {
    AesContext cipher;
    EntryRecord record;
    if (Result read = ReadSoundRecord(container, path, cipher, &record); !read.ok()) return read;
    entries->push_back({std::move(record.name), std::move(record.path),
                        static_cast<std::uint32_t>(record.sourceSize), record.timeStamp, {}, false});
    // Data cut off at the end of the last entry is not noticed here: the seek may pass the end.
    if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) {
      return Result::Failure(ResultKind::kDamaged, path);
    }
  }
  return Result::Ok();
}

}  // namespace tvx
