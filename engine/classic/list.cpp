#include "engine/classic/list.h"

#include <algorithm>

#include "engine/classic/reader.h"
#include "engine/sealed/operations.h"
#include "engine/sealed/reader.h"

namespace tvx {
namespace {

// The listing reads 592 bytes and seeks over the entry's data, over and over: every seek out of
// the buffer refills it, so a large buffer would read that much per entry whatever its size. One
// page holds a record and, in a container of small files, the next few.
constexpr std::size_t kListingBuffer = 4096;
constexpr std::int32_t kMaxReserved = 4096;

}  // namespace

Result ListContainer(const OperationContext& context, const std::string& containerPath,
                     const std::string& password, std::vector<ListedEntry>* entries) {
  OpenedContainer container;
  if (Result opened = OpenContainerForReading(context.fs, containerPath, password, &container, kListingBuffer);
      !opened.ok()) {
    // No classic marker: a sealed container, or none at all.
    if (opened.kind() == ResultKind::kNotContainer && IsSealedContainer(context.fs, containerPath)) {
      return ListSealed(context, containerPath, password, entries);
    }
    return opened;
  }
  // The count is bounded by the file's size, which a pipe does not tell: reserve no more than a
  // damaged count could make a lie of.
  entries->reserve(entries->size() + static_cast<std::size_t>(std::min(container.count, kMaxReserved)));
  for (std::int32_t k = 0; k < container.count; ++k) {
    AesContext cipher;
    EntryRecord record;
    if (Result read = ReadSoundRecord(container, containerPath, cipher, &record); !read.ok()) return read;
    entries->push_back({std::move(record.name), std::move(record.path),
                        static_cast<std::uint32_t>(record.sourceSize), record.timeStamp, {}, false});
    // Data cut off at the end of the last entry is not noticed here: the seek may pass the end.
    if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) {
      return Result::Failure(ResultKind::kDamaged, containerPath);
    }
  }
  return Result::Ok();
}

}  // namespace tvx
