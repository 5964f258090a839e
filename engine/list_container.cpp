#include "engine/list_container.h"

#include "engine/container_reader.h"

namespace tvx {
namespace {

// The listing reads 592 bytes and seeks over the entry's data, over and over: every seek out of
// the buffer refills it, so a large buffer would read that much per entry whatever its size. One
// page holds a record and, in a container of small files, the next few.
constexpr std::size_t kListingBuffer = 4096;

}  // namespace

std::int32_t ListContainer(const std::string& containerPath, const std::string& password,
                           std::vector<std::string>& names, std::vector<std::string>& paths,
                           std::vector<std::uint32_t>& sizes, std::vector<std::uint32_t>& timeStamps) {
  OpenedContainer container;
  if (std::int32_t status = OpenContainerForReading(containerPath, password, &container, kListingBuffer); status != 0) {
    return status;
  }
  for (std::int32_t k = 0; k < container.count; ++k) {
    AesContext context;
    EntryRecord record;
    if (ReadEntryRecord(*container.file, container.keys, context, &record) != ReadStatus::kOk) return -1;
    if (!HasSoundSizes(record)) return -1;
    names.push_back(std::move(record.name));
    paths.push_back(std::move(record.path));
    sizes.push_back(static_cast<std::uint32_t>(record.sourceSize));
    timeStamps.push_back(record.timeStamp);
    // Data cut off at the end of the last entry is not noticed here: the seek may pass the end.
    if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) return -1;
  }
  return container.count;
}

}  // namespace tvx
