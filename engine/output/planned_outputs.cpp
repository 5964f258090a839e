#include "engine/output/planned_outputs.h"

#include "engine/output/names.h"
#include "platform/path.h"

namespace tvx {

std::vector<PlannedOutput> PlanOutputs(const std::string& folder, const std::vector<ListedEntry>& entries,
                                       const std::vector<std::int32_t>& positions) {
  OutputNames names;
  std::vector<PlannedOutput> planned;
  for (std::int32_t position : positions) {
    const ListedEntry& entry = entries[static_cast<std::size_t>(position)];
    // A sealed entry has its own place in the tree below the folder; a folder is never in the way.
    if (!entry.treePath.empty()) {
      if (!entry.folder) planned.push_back({position, platform::JoinPath(folder, entry.treePath)});
    } else if (auto path = names.PathFor(folder, entry.name, entry.path)) {
      planned.push_back({position, std::move(*path)});
    }
  }
  return planned;
}

}  // namespace tvx
