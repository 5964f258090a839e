/*
 * Computes the truncated percentage and posts it only on change.
 */
#include "engine/progress_counter.h"

namespace tvx {

std::int32_t Percentage(__int128 handled, __int128 total) {
  if (total <= 0 || handled >= total) return 100;
  if (handled <= 0) return 0;
  // For example, 1 of 3 gives 33; 128 bits keep handled * 100 from overflowing.
  return static_cast<std::int32_t>(handled * 100 / total);
}

void ProgressCounter::PostIfChanged() {
  std::int32_t percent = Percentage(handled_, total_);
  if (percent == last_) return;
  last_ = percent;
  sink_.Percent(percent);
}

}  // namespace tvx
