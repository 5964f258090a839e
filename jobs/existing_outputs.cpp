#include "jobs/existing_outputs.h"

#include <algorithm>
#include <set>

namespace tvx::jobs {

std::vector<std::int32_t> SettleExistingOutputs(platform::FileSystem& fs, Container& container,
                                                const std::string& folder, std::size_t count,
                                                const std::vector<std::int32_t>& selection,
                                                const OverwriteQuestion& ask) {
  std::vector<std::int32_t> positions;
  for (std::int32_t position : selection) {
    if (position >= 0 && static_cast<std::size_t>(position) < count) positions.push_back(position);
  }
  if (selection.empty()) {
    for (std::size_t i = 0; i < count; ++i) positions.push_back(static_cast<std::int32_t>(i));
  }
  std::set<std::string> settled;
  bool all = false;
  bool none = false;
  // Leaving an entry out can give a later one of its name a name that exists too: plan again
  // until every file in the way has been settled.
  for (;;) {
    OutputPlan plan;
    // When no plan can be made the decryption meets the same failure and reports it.
    if (!container.PlanOutputs(Selection::Only(positions), folder, &plan).ok()) return positions;
    std::set<std::int32_t> refused;
    for (const PlannedOutput& planned : plan) {
      if (planned.folder || settled.count(planned.path) || !fs.LinkStat(planned.path)) continue;
      settled.insert(planned.path);
      const OverwriteAnswer answer = all ? OverwriteAnswer::kYes : none ? OverwriteAnswer::kNo : ask(planned.path);
      if (answer == OverwriteAnswer::kYesToAll) all = true;
      if (answer == OverwriteAnswer::kNoToAll) none = true;
      if (answer == OverwriteAnswer::kNo || answer == OverwriteAnswer::kNoToAll) refused.insert(planned.position);
    }
    if (refused.empty()) return positions;
    std::erase_if(positions, [&](std::int32_t position) { return refused.count(position) != 0; });
  }
}

}  // namespace tvx::jobs
