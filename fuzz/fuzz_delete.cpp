// Deleting from any container: the container either stays byte-identical or becomes a valid
// container with the selected entries gone, and no ".new" file stays behind.
#include <cstdlib>
#include <string>
#include <vector>

#include "container_builder.h"
#include "engine/delete_entries.h"
#include "engine/list_container.h"
#include "support/memory_file_system.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  // The first byte chooses entries 0 to 7 to delete.
  std::vector<std::int32_t> selection;
  for (int bit = 0; bit < 8; ++bit) {
    if (data[0] & (1u << bit)) selection.push_back(bit);
  }
  auto built = tvx::fuzzing::BuildContainer(data + 1, size - 1);
  tvx::testing::MemoryFileSystem fs;
  fs.SetFile("/c.code", built.bytes);
  tvx::DeletedCounts counts;
  const tvx::Result result =
      tvx::DeleteEntries(tvx::OperationContext(fs), "/c.code", tvx::fuzzing::kPassword, selection, &counts);

  if (fs.GetFile("/c.code.new")) std::abort();
  const std::string after = *fs.GetFile("/c.code");
  if (after == built.bytes) return 0;
  if (!result.ok()) std::abort();  // changed, yet reported as failed

  std::vector<tvx::ListedEntry> listed;
  if (!tvx::ListContainer(tvx::OperationContext(fs), "/c.code", tvx::fuzzing::kPassword, &listed).ok()) std::abort();
  const auto count = static_cast<std::int32_t>(listed.size());
  if (count != counts.remaining) std::abort();
  if (count != built.declaredCount - static_cast<std::int32_t>(selection.size())) std::abort();
  // The kept entries, in order.
  std::size_t k = 0;
  for (std::int32_t i = 0; i < built.declaredCount; ++i) {
    bool removed = false;
    for (std::int32_t s : selection) removed |= s == i;
    if (removed) continue;
    if (k >= listed.size() || listed[k].name != built.entries[i].record.name) std::abort();
    ++k;
  }
  return 0;
}
