// Deleting from any container: the container either stays byte-identical or becomes a valid
// container with the selected entries gone, and no ".new" file stays behind. For some inputs a
// symbolic link, a hard link or a FIFO waits at the ".new" name: the delete then changes nothing,
// writes nothing through it and leaves it where it is.
#include <cstdlib>
#include <string>
#include <vector>

#include "container_builder.h"
#include "engine/classic/shown_text.h"
#include "engine/container_operations.h"
#include "support/memory_file_system.h"
#include "support/plain_context.h"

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
  fs.SetFile("/victim", "victim");
  const int plant = static_cast<int>(size % 4);  // 0: nothing, 1: a symbolic link, 2: a hard link, 3: a FIFO
  if (plant == 1) fs.SetLink("/c.code.new", "/victim");
  if (plant == 2) fs.SetHardLink("/c.code.new", "/victim");
  if (plant == 3) fs.SetFifo("/c.code.new");
  tvx::DeletedCounts counts;
  const tvx::Result result =
      tvx::DeleteEntries(tvx::testing::PlainContext(fs), "/c.code", tvx::fuzzing::kPassword, selection, &counts);

  if (fs.GetFile("/victim") != "victim") std::abort();
  if (plant == 0 && fs.GetFile("/c.code.new")) std::abort();
  if (plant != 0) {
    const auto left = fs.LinkStat("/c.code.new");
    if (!left || left->is_regular != (plant == 2) || fs.GetFile("/c.code") != built.bytes) std::abort();
    if (plant == 1 && fs.LinkTarget("/c.code.new") != "/victim") std::abort();
  }
  const std::string after = *fs.GetFile("/c.code");
  if (after == built.bytes) return 0;
  if (!result.ok()) std::abort();  // changed, yet reported as failed

  std::vector<tvx::ListedEntry> listed;
  if (!tvx::ListContainer(tvx::testing::PlainContext(fs), "/c.code", tvx::fuzzing::kPassword, &listed).ok()) std::abort();
  const auto count = static_cast<std::int32_t>(listed.size());
  if (count != counts.remaining) std::abort();
  if (count != built.declaredCount - static_cast<std::int32_t>(selection.size())) std::abort();
  // The kept entries, in order.
  std::size_t k = 0;
  for (std::int32_t i = 0; i < built.declaredCount; ++i) {
    bool removed = false;
    for (std::int32_t s : selection) removed |= s == i;
    if (removed) continue;
    if (k >= listed.size() || listed[k].name != tvx::ShownText(built.entries[i].record.name)) std::abort();
    ++k;
  }
  return 0;
}
