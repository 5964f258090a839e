// Listing any container: never a crash or a hang, and a success lists exactly the records the
// header counts, each of which is really in the file.
#include <cstdlib>
#include <string>
#include <vector>

#include "container_builder.h"
#include "engine/classic/shown_text.h"
#include "engine/container_operations.h"
#include "support/memory_file_system.h"
#include "support/plain_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto built = tvx::fuzzing::BuildContainer(data, size);
  tvx::testing::MemoryFileSystem fs;
  fs.SetFile("/c.code", built.bytes);
  std::vector<tvx::ListedEntry> listed;
  if (tvx::ListContainer(tvx::testing::PlainContext(fs), "/c.code", tvx::fuzzing::kPassword, &listed).ok()) {
    const auto count = static_cast<std::int32_t>(listed.size());
    if (!built.headerComplete || count != built.declaredCount) std::abort();
    if (listed.size() > built.entries.size()) std::abort();
    for (std::size_t i = 0; i < listed.size(); ++i) {
      if (listed[i].name != tvx::ShownText(built.entries[i].record.name)) std::abort();
    }
  }
  if (fs.FilePaths().size() != 1) std::abort();  // a listing writes nothing
  return 0;
}
