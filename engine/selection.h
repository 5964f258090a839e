// Which entries of a container an operation is for: every one, or chosen 0-based positions (kept
// in ascending order, each once). One type for every format and every operation. Plain value
// type; thread-safe to copy.
#pragma once

#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <vector>

namespace tvx {

// The positions in ascending order, each once.
inline std::vector<std::int32_t> SortedUnique(std::vector<std::int32_t> positions) {
  std::sort(positions.begin(), positions.end());
  positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
  return positions;
}

class Selection {
 public:
  // Every entry.
  Selection() = default;
  static Selection All() { return Selection(); }
  // Exactly these positions (repeats allowed); none at all chooses nothing.
  static Selection Only(std::vector<std::int32_t> positions) {
    Selection chosen;
    chosen.all_ = false;
    chosen.positions_ = SortedUnique(std::move(positions));
    return chosen;
  }
  // As the front ends hand positions over: none means every entry.
  static Selection AllIfEmpty(std::vector<std::int32_t> positions) {
    return positions.empty() ? All() : Only(std::move(positions));
  }

  bool all() const { return all_; }
  bool none() const { return !all_ && positions_.empty(); }
  bool Contains(std::int32_t position) const {
    return all_ || std::binary_search(positions_.begin(), positions_.end(), position);
  }
  // The chosen positions, ascending; empty for All().
  const std::vector<std::int32_t>& positions() const { return positions_; }
  // True when every chosen position is one of a container of `count` entries.
  bool FitsCount(std::int32_t count) const {
    return all_ || positions_.empty() || (positions_.front() >= 0 && positions_.back() < count);
  }
  // How many of a container's `count` entries are chosen (positions it does not have count not).
  std::int32_t CountIn(std::int32_t count) const {
    if (all_) return count;
    return static_cast<std::int32_t>(std::count_if(positions_.begin(), positions_.end(),
                                                   [&](std::int32_t p) { return p >= 0 && p < count; }));
  }

  bool operator==(const Selection&) const = default;

 private:
  bool all_ = true;
  std::vector<std::int32_t> positions_;
};

}  // namespace tvx
