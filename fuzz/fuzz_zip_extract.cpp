// Unpacking any bytes as an archive: never a crash, never more bytes written than allowed, and a
// success writes exactly the item's size.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "staging/zip_stream.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::int64_t kLimit = 1 << 20;
  tvx::staging::MemoryByteStream archive;
  archive.Write(data, size);
  archive.Seek(0, tvx::platform::SeekFrom::kBegin);
  tvx::testing::MemoryFileSystem fs;
  tvx::UnpackedItem item;
  tvx::ZipOutcome outcome;
  {
    auto out = fs.Create("/out", nullptr, 4096);
    outcome = tvx::UnpackFirstItem(archive, *out, kLimit, nullptr, &item);
  }
  const auto written = fs.GetFile("/out");
  if (!written || static_cast<std::int64_t>(written->size()) > kLimit) std::abort();
  if (outcome.ok() && static_cast<std::int64_t>(written->size()) != item.size) std::abort();
  return 0;
}
