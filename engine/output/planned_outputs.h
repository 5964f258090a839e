// The files a decryption run would write, named as the run names them, so that a front end can
// settle the files in their way before anything is written. Pure function; thread-safe.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/classic/list.h"

namespace tvx {

struct PlannedOutput {
  std::int32_t position;  // the entry's position in the container
  std::string path;       // where the run writes it (narrow)
};

// For the entries at `positions` of `entries` (a listing), restored into `folder`: a sealed entry
// at its place in the tree (a folder entry writes no file), a classic one under the name
// OutputNames gives it. Entries whose name is no file name write nothing and are left out.
std::vector<PlannedOutput> PlanOutputs(const std::string& folder, const std::vector<ListedEntry>& entries,
                                       const std::vector<std::int32_t>& positions);

}  // namespace tvx
