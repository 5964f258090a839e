// What tvx decrypt does about files that exist already where it would write: it lists them and
// refuses before writing anything, unless --force (replace them all) or --ask (ask for each).
// Main thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/container_access.h"

namespace tvx::cli {

// An entry and the file a run writes it to.
struct Planned {
  std::int32_t position;
  std::string path;  // narrow
};

// The files a run over `positions` (in order) writes into `folder`, as the engine names them;
// folders of a sealed container are left out.
std::vector<Planned> Plan(const std::string& folder, const Directory& directory,
                          const std::vector<std::int32_t>& positions);

// The existing files among `paths` (narrow).
std::vector<std::string> ExistingFiles(Console& console, const std::vector<std::string>& paths);

// Prints that `existing` (narrow paths) are in the way and how to go on; returns kExitFailure.
int RefuseExisting(Console& console, const std::vector<std::string>& existing);

// For the current format: settles the files in the way of restoring `selection` (sorted, without
// repeats; empty means every entry of `directory`) into `folder`. Without --force or --ask they
// are refused (printed; nullopt, *status set). With --ask each is asked about, and the entries
// answered "no" are left out; so are those answered "rename", which are added to *renamed with
// the file in their way (only offered when `renamed` is not null). Returns the entries to
// restore, as positions; empty when none is left.
std::optional<std::vector<std::int32_t>> SettleExistingOutputs(Console& console, const Arguments& arguments,
                                                               const std::string& folder, const Directory& directory,
                                                               const std::vector<std::int32_t>& selection,
                                                               int* status,
                                                               std::vector<Planned>* renamed = nullptr);

}  // namespace tvx::cli
