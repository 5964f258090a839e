// Extraction of a staged archive from any bytes: never a crash, and never an output file left
// behind by a failed extraction.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "support/memory_file_system.h"
#include "staging/zip_staging.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tvx::testing::MemoryFileSystem fs;
  fs.CreateDirectory("/out");
  fs.SetFile("/in.zip", std::string(reinterpret_cast<const char*>(data), size));
  tvx::platform::Error reason = tvx::platform::Error::kOk;
  bool ok = tvx::ExtractStagedZip(fs, "/in.zip", "/out/file.txt", &reason);
  bool present = fs.GetFile("/out/file.txt").has_value();
  if (ok != present) std::abort();
  // Nothing but the archive and, on success, the output.
  if (fs.FilePaths().size() != (ok ? 2u : 1u)) std::abort();
  return 0;
}
