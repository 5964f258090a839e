#include "cli/existing_outputs.h"

#include <algorithm>
#include <set>

#include "cli/exit_status.h"
#include "cli/overwrite_question.h"
#include "cli/text.h"
#include "engine/output/planned_outputs.h"

namespace tvx::cli {

std::vector<std::string> ExistingFiles(Console& console, const std::vector<std::string>& paths) {
  std::vector<std::string> existing;
  for (const std::string& path : paths) {
    // A dangling link is in the way too.
    if (console.fs->LinkStat(path)) existing.push_back(path);
  }
  return existing;
}

int RefuseExisting(Console& console, const std::vector<std::string>& existing) {
  PrintError(console, "these files exist already; nothing was written:");
  for (const std::string& path : existing) std::fprintf(console.err, "%s\n", DisplayText(path).c_str());
  PrintError(console, "add --force to replace them, or --ask to be asked for each");
  return kExitFailure;
}

std::optional<std::vector<std::int32_t>> SettleExistingOutputs(Console& console, const Arguments& arguments,
                                                               const std::string& folder, const Directory& directory,
                                                               const std::vector<std::int32_t>& selection,
                                                               int* status) {
  std::vector<std::int32_t> positions = selection;
  if (positions.empty()) {
    for (std::size_t i = 0; i < directory.size(); ++i) positions.push_back(static_cast<std::int32_t>(i));
  }
  if (arguments.force) return positions;
  std::set<std::string> approved;
  bool all = false;
  bool none = false;
  // Leaving an entry out can give a later one of its name a name that is taken too: plan again
  // until every file in the way has been settled.
  for (;;) {
    std::vector<PlannedOutput> planned = PlanOutputs(folder, directory, positions);
    std::vector<std::string> paths;
    for (const PlannedOutput& p : planned) paths.push_back(p.path);
    std::vector<std::string> existing = ExistingFiles(console, paths);
    std::erase_if(existing, [&](const std::string& path) { return approved.count(path) != 0; });
    if (existing.empty()) return positions;
    if (!arguments.ask) {
      *status = RefuseExisting(console, existing);
      return std::nullopt;
    }
    std::set<std::string> refused;
    for (const std::string& path : existing) {
      OverwriteAnswer answer = all ? OverwriteAnswer::kYes : none ? OverwriteAnswer::kNo : AskOverwriteOnTerminal(path);
      if (answer == OverwriteAnswer::kYesToAll) all = true;
      if (answer == OverwriteAnswer::kNoToAll) none = true;
      if (answer == OverwriteAnswer::kNo || answer == OverwriteAnswer::kNoToAll) {
        refused.insert(path);
      } else {
        approved.insert(path);
      }
    }
    std::erase_if(positions, [&](std::int32_t position) {
      return std::any_of(planned.begin(), planned.end(),
                         [&](const PlannedOutput& p) { return p.position == position && refused.count(p.path); });
    });
  }
}

}  // namespace tvx::cli
