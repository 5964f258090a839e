/*
 * Decides which outputs of a decryption may go ahead when files already exist at their paths.
 * ExistingFiles keeps the paths that LinkStat finds, and RefuseExisting prints them and returns
 * kExitFailure. SettleExistingOutputs starts from the selected positions, or every position when
 * none were chosen. Unless --force is set, it repeatedly asks the container's PlanOutputs for the
 * paths, finds those already taken and either refuses them or asks about each one. It drops the
 * positions whose paths were refused and plans again until no taken path is left unanswered.
 */
#include "cli/existing_outputs.h"

#include <algorithm>
#include <set>

#include "cli/exit_status.h"
#include "cli/overwrite_question.h"
#include "cli/text.h"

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
  for (const std::string& path : existing) std::fprintf(console.err, "%s\n", TerminalSafe(DisplayText(path)).c_str());
  PrintError(console, "add --force to replace them, or --ask to be asked for each");
  return kExitFailure;
}

std::optional<std::vector<std::int32_t>> SettleExistingOutputs(Console& console, const Arguments& arguments,
                                                               const std::string& folder, Container& container,
                                                               std::size_t count,
                                                               const std::vector<std::int32_t>& selection,
                                                               int* status, std::vector<PlannedOutput>* renamed) {
  std::vector<std::int32_t> positions = selection;
  if (positions.empty()) {
    for (std::size_t i = 0; i < count; ++i) positions.push_back(static_cast<std::int32_t>(i));
  }
  // With --force nothing is checked; an empty selection with count 3 returns {0,1,2}.
  if (arguments.force) return positions;
  // Approved paths outlive each round of planning, so a path answered yes is not asked about again
  // after a re-plan.
  std::set<std::string> approved;
  bool all = false;
  bool none = false;
  // Leaving an entry out can give a later one of its name a name that is taken too: plan again
  // until every file in the way has been settled.
  for (;;) {
    // The engine's own plan: the names its decryption gives, renames included. A folder is
    // never in the way.
    OutputPlan planned;
    if (Result plannedOk = container.PlanOutputs(Selection::Only(positions), folder, &planned); !plannedOk.ok()) {
      return positions;  // the decryption meets the same failure and reports it
    }
    std::erase_if(planned, [](const PlannedOutput& p) { return p.folder; });
    std::vector<std::string> paths;
    for (const PlannedOutput& p : planned) paths.push_back(p.path);
    std::vector<std::string> existing = ExistingFiles(console, paths);
    // Only paths not yet answered yes count as in the way.
    std::erase_if(existing, [&](const std::string& path) { return approved.count(path) != 0; });
    if (existing.empty()) return positions;
    if (!arguments.ask) {
      *status = RefuseExisting(console, existing);
      return std::nullopt;
    }
    std::set<std::string> refused;
    for (const std::string& path : existing) {
      // After yes-to-all or no-to-all, every later path in this round and the following rounds
      // gets that answer without a question.
      const OverwriteChoice choice = all    ? OverwriteChoice{OverwriteAnswer::kYes}
                                     : none ? OverwriteChoice{OverwriteAnswer::kNo}
                                            : AskOverwriteChoiceOnTerminal(path, renamed != nullptr);
      const OverwriteAnswer answer = choice.answer;
      if (choice.rename) {
        // Every planned output whose path is the one asked about is recorded, so several positions
        // may be added for one path.
        for (const PlannedOutput& p : planned) {
          if (p.path == path) renamed->push_back(p);
        }
      }
      if (answer == OverwriteAnswer::kYesToAll) all = true;
      if (answer == OverwriteAnswer::kNoToAll) none = true;
      if (answer == OverwriteAnswer::kNo || answer == OverwriteAnswer::kNoToAll) {
        refused.insert(path);
      } else {
        approved.insert(path);
      }
    }
    // For example, if position 2 is planned at an existing path answered no, it is dropped here
    // and the loop plans again without it.
    std::erase_if(positions, [&](std::int32_t position) {
      return std::any_of(planned.begin(), planned.end(),
                         [&](const PlannedOutput& p) { return p.position == position && refused.count(p.path); });
    });
  }
}

}  // namespace tvx::cli
