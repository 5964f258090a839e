/*
 * Turns an entry into its planned output: by name, through the run's OutputNames, or at its own
 * tree path below the folder.
 */
#include "engine/output/plan.h"

#include "platform/path.h"

namespace tvx {

std::optional<PlannedOutput> OutputPlanner::PlaceByName(std::int32_t position, const std::string& storedName,
                                                        const std::string& storedPath) {
  PlannedOutput planned;
  planned.position = position;
  std::optional<std::string> path = names_.PathFor(folder_, storedName, storedPath, &planned.change);
  // With no file name, nothing is planned and names_ gives nothing out.
  if (!path) return std::nullopt;
  planned.path = std::move(*path);
  return planned;
}

PlannedOutput OutputPlanner::PlaceInTree(std::int32_t position, const std::string& tree, bool folder) const {
  return {position, platform::JoinPath(folder_, tree), NameChange::kNone, folder};
}

}  // namespace tvx
