// Listing any container: never a crash or a hang, and a success lists exactly the records the
// header counts, each of which is really in the file.
#include <cstdlib>
#include <string>
#include <vector>

#include "container_builder.h"
#include "engine/list_container.h"
#include "platform/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto built = tvx::fuzzing::BuildContainer(data, size);
  tvx::platform::MemoryFileSystem fs;
  tvx::platform::ScopedFileSystem scope(fs);
  fs.SetFile("/c.code", built.bytes);
  std::vector<std::string> names, paths;
  std::vector<std::uint32_t> sizes, times;
  std::int32_t result = tvx::ListContainer("/c.code", tvx::fuzzing::kPassword, names, paths, sizes, times);
  if (result >= 0) {
    if (!built.headerComplete || result != built.declaredCount) std::abort();
    if (names.size() != static_cast<std::size_t>(result) || paths.size() != names.size() ||
        sizes.size() != names.size() || times.size() != names.size()) {
      std::abort();
    }
    if (static_cast<std::size_t>(result) > built.entries.size()) std::abort();
    for (std::int32_t i = 0; i < result; ++i) {
      if (names[i] != built.entries[i].record.name) std::abort();
    }
  }
  if (fs.FilePaths().size() != 1) std::abort();  // a listing writes nothing
  return 0;
}
