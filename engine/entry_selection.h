// Entry selections: lists of 0-based entry positions as the front ends hand them over, with
// repeats allowed. Pure functions; thread-safe.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace tvx {

// The positions in ascending order, each once.
inline std::vector<std::int32_t> SortedUnique(std::vector<std::int32_t> positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

}  // namespace tvx
