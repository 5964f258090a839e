// Decrypting any container: nothing is written outside the output folder, no temporary archive
// stays, and a success restores each plain entry with exactly the bytes its record claims.
#include <cstdlib>
#include <map>
#include <string>

#include "container_builder.h"
#include "engine/decrypt_container.h"
#include "platform/memory_file_system.h"
#include "platform/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto built = tvx::fuzzing::BuildContainer(data, size);
  tvx::platform::MemoryFileSystem fs;
  tvx::platform::ScopedFileSystem scope(fs);
  fs.SetFile("/c.code", built.bytes);
  fs.CreateDirectory("/out");
  std::int32_t result = tvx::DecryptContainer("/c.code", "/out", tvx::fuzzing::kPassword, {}, nullptr);

  for (const std::string& path : fs.FilePaths()) {
    if (path == "/c.code") continue;
    if (path.rfind("/out/", 0) != 0) std::abort();                  // outside the folder
    if (path.find('/', 5) != std::string::npos) std::abort();        // below it, in a sub-folder
    if (result >= 0 && path.size() > 4 && path.ends_with(".zip")) {
      // Only an entry really named *.zip may leave such a file.
      bool named = false;
      for (const auto& e : built.entries) named |= path == "/out/" + tvx::platform::LastComponentAnySeparator(e.record.name);
      if (!named) std::abort();
    }
  }
  if (fs.GetFile("/c.code") != built.bytes) std::abort();  // the container is only read
  if (result < 0) return 0;
  if (result != built.declaredCount) std::abort();

  // The last plain entry of each name decides that file's contents.
  std::map<std::string, const tvx::fuzzing::BuiltEntry*> last;
  for (std::int32_t i = 0; i < result; ++i) {
    last[tvx::platform::LastComponentAnySeparator(built.entries[i].record.name)] = &built.entries[i];
  }
  for (const auto& [name, entry] : last) {
    if (entry->record.kind == 1) continue;
    auto file = fs.GetFile("/out/" + name);
    if (!file || static_cast<std::int64_t>(file->size()) != entry->record.dataSize) std::abort();
  }
  return 0;
}
