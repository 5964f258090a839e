// Decrypting any container: nothing is written outside the output folder, no temporary file
// stays, and a success restores each entry at exactly the size its record claims. The output
// folder holds, under the names of the first entries, a symbolic link to a file outside, a
// dangling one, a FIFO and a hard link to that file: the links are not followed, the FIFO is not
// opened, and neither is replaced; the hard link's name may be, its file keeps its bytes.
#include <cstdlib>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "container_builder.h"
#include "engine/container_operations.h"
#include "support/memory_file_system.h"
#include "platform/path.h"
#include "support/plain_context.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto built = tvx::fuzzing::BuildContainer(data, size);
  tvx::testing::MemoryFileSystem fs;
  fs.SetFile("/c.code", built.bytes);
  fs.CreateDirectory("/out");
  fs.CreateDirectory("/outside");
  fs.SetFile("/outside/victim", "victim");

  // The names the run gives the entries, in order; names that are no file names get none and
  // take no name from the others.
  tvx::OutputNames names;
  std::vector<std::optional<std::string>> planned;
  for (const auto& e : built.entries) planned.push_back(names.PathFor("/out", e.record.name, e.record.path));
  // What is planted, by entry: a link, a dangling link, a FIFO, a hard link.
  std::set<std::string> planted;
  for (std::size_t i = 0; i < planned.size() && i < 4; ++i) {
    const std::string& at = planned[i].value_or("");
    if (at.empty() || planted.count(at) || fs.Stat(at)) continue;
    if (i == 0) fs.SetLink(at, "/outside/victim");
    if (i == 1) fs.SetLink(at, "/outside/created");
    if (i == 2) fs.SetFifo(at);
    if (i == 3) {
      fs.SetHardLink(at, "/outside/victim");
      continue;
    }
    planted.insert(at);
  }
  tvx::DecryptReport report;
  const bool ok =
      tvx::DecryptContainer(tvx::testing::PlainContext(fs), "/c.code", "/out", tvx::fuzzing::kPassword, {}, &report).ok();
  const std::int32_t written = report.written + static_cast<std::int32_t>(report.notWritten.size());

  if (fs.GetFile("/outside/victim") != "victim") std::abort();  // written through a link
  for (const std::string& path : planted) {
    const auto info = fs.LinkStat(path);
    if (!info || info->is_regular) std::abort();  // replaced or removed
  }
  for (const std::string& path : fs.FilePaths()) {
    if (path == "/c.code" || path == "/outside/victim") continue;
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
    if (planted.count(path)) std::abort();  // reported as written over a planted link or FIFO
    const tvx::EntryRecord& record = built.entries[i].record;
    const std::int64_t expected = record.kind == tvx::EntryKind::kZipped ? record.sourceSize : record.dataSize;
    auto file = fs.GetFile(path);
    if (!file || static_cast<std::int64_t>(file->size()) != expected) std::abort();
  }
  return 0;
}
