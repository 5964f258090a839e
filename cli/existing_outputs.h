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

// The existing files among `paths` (narrow).
std::vector<std::string> ExistingFiles(Console& console, const std::vector<std::string>& paths);

// Prints that `existing` (narrow paths) are in the way and how to go on; returns kExitFailure.
int RefuseExisting(Console& console, const std::vector<std::string>& existing);

// For a container that can be listed: settles the files in the way of restoring `selection`
// (sorted, without repeats; empty means every one of its `count` entries) into `folder`, as the
// container's output plan names them. Without --force or --ask they are refused (printed;
// nullopt, *status set). With --ask each is asked about, and the entries answered "no" are left
// out; so are those answered "rename", which are added to *renamed with the file in their way
// (only offered when `renamed` is not null). Returns the entries to restore, as positions; empty
// when none is left.
std::optional<std::vector<std::int32_t>> SettleExistingOutputs(Console& console, const Arguments& arguments,
                                                               const std::string& folder, Container& container,
                                                               std::size_t count,
                                                               const std::vector<std::int32_t>& selection,
                                                               int* status,
                                                               std::vector<PlannedOutput>* renamed = nullptr);

}  // namespace tvx::cli
