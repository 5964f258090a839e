// Decrypting any container: nothing is written outside the output folder, no temporary file
// stays, and a success restores each entry at exactly the size its record claims.
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "container_builder.h"
#include "engine/decrypt_container.h"
#include "support/memory_file_system.h"
#include "platform/path.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto built = tvx::fuzzing::BuildContainer(data, size);
  tvx::testing::MemoryFileSystem fs;
  fs.SetFile("/c.code", built.bytes);
  fs.CreateDirectory("/out");
  tvx::DecryptReport report;
  const bool ok =
      tvx::DecryptContainer(tvx::OperationContext(fs), "/c.code", "/out", tvx::fuzzing::kPassword, {}, &report).ok();
  const std::int32_t written = report.written + static_cast<std::int32_t>(report.notWritten.size());

  // The names the run gives the entries, in order; names that are no file names get none and
  // take no name from the others.
  tvx::OutputNames names;
  std::vector<std::optional<std::string>> planned;
  for (const auto& e : built.entries) planned.push_back(names.PathFor("/out", e.record.name));

  for (const std::string& path : fs.FilePaths()) {
    if (path == "/c.code") continue;
    if (path.rfind("/out/", 0) != 0) std::abort();                  // outside the folder
    if (path.find('/', 5) != std::string::npos) std::abort();        // below it, in a sub-folder
    // Only the entries' own (possibly numbered) names.
    bool named = false;
    for (const auto& p : planned) named |= p && *p == path;
    if (!named) std::abort();
  }
  if (fs.GetFile("/c.code") != built.bytes) std::abort();  // the container is only read
  if (!ok) return 0;
  if (written != built.declaredCount) std::abort();

  // Each entry that was written, under the name the run gave it, holds as many bytes as its
  // record says: its data size when plain, its source size when compressed (never more: a bomb).
  std::set<std::string> failed;
  for (const auto& entry : report.notWritten) failed.insert(entry.path);
  for (std::int32_t i = 0; i < written; ++i) {
    if (!planned[i]) continue;
    const std::string& path = *planned[i];
    if (failed.count(path)) continue;
    const tvx::EntryRecord& record = built.entries[i].record;
    const std::int64_t expected = record.kind == tvx::EntryKind::kZipped ? record.sourceSize : record.dataSize;
    auto file = fs.GetFile(path);
    if (!file || static_cast<std::int64_t>(file->size()) != expected) std::abort();
  }
  return 0;
}
