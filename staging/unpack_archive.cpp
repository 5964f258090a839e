// Unpacking the first item of an archive read through a stream, with its size held to a limit:
// the item read forward to its end and written as it comes.
#include <memory>

#include "staging/archive_item_reader.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;

}  // namespace

ZipOutcome UnpackFirstItem(staging::ByteStream& archive, platform::File& out, std::int64_t limit,
                           ZipProgress* progress, UnpackedItem* item) {
  ArchiveItemReader reader(archive);
  UnpackedItem found;
  ZipOutcome outcome = reader.Open(limit, &found);
  *item = UnpackedItem{0, found.itemTime};
  if (!outcome.ok()) return outcome;
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBuffer);
  for (std::size_t got = kCopyBuffer; got == kCopyBuffer;) {
    outcome = reader.Read(buffer.get(), kCopyBuffer, &got);
    if (!outcome.ok()) return outcome;
    if (got > 0 && !out.Write(buffer.get(), got)) return {ZipStatus::kOutputFailed, out.LastError()};
    item->size += static_cast<std::int64_t>(got);
    if (got > 0 && progress && !progress->Advanced(static_cast<std::int64_t>(got))) return {ZipStatus::kStopped};
  }
  return outcome;
}

}  // namespace tvx
