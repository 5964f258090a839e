// The entries `tvx decrypt --ask` was told to restore under another name ("r"): restored beside
// their place, each then given the next name free on the disk, so that no file is replaced.
#pragma once

#include <vector>

#include "cli/decrypt_request.h"
#include "cli/existing_outputs.h"
#include "engine/container.h"

namespace tvx::cli {

// Restores the `renamed` entries of the request's container (each with the file in its way) into
// a private folder in the request's folder, then moves each to "name (1).ext", "name (2).ext",
// ... beside the file in its way, whichever is free first. Adds what it did to *report. Returns
// the engine's result of restoring them.
Result RestoreUnderFreeNames(Console& console, DecryptRequest& request, const Directory& directory,
                             const std::vector<PlannedOutput>& renamed, DecryptReport* report);

}  // namespace tvx::cli
