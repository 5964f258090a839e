// The percentage that the long operations report: bytes handled over a planned total, handed to
// the progress sink only when its integer value changes. One counter per operation call.
#pragma once

#include <cstdint>

#include "engine/progress.h"

namespace tvx {

// handled * 100 / total, truncated; 100 when nothing is left to do (a total of 0 or less, or
// more handled than planned, as when a source grows), so it never divides by zero nor exceeds 100.
std::int32_t Percentage(__int128 handled, __int128 total);

class ProgressCounter {
 public:
  // `total` is wide so that an unsigned 64-bit total fits too.
  ProgressCounter(ProgressSink& sink, __int128 total) : sink_(sink), total_(total) {}

  // Corrects the planned total (an entry turned out larger or smaller, or was left out).
  void AdjustTotal(std::int64_t delta) { total_ += delta; }
  // Counts bytes as handled without posting.
  void Count(std::int64_t bytes) { handled_ += bytes; }
  // Posts the percentage when it differs from the last one posted.
  void PostIfChanged();
  // Makes the next PostIfChanged post even an unchanged value (each encrypted entry starts afresh).
  void ForgetLastPosted() { last_ = -1; }
  // Posts 100, as every successful operation ends.
  void Finish() { sink_.Percent(100); }

 private:
  ProgressSink& sink_;
  __int128 total_;  // wide enough that no sum of 64-bit sizes overflows
  __int128 handled_ = 0;
  std::int32_t last_ = -1;
};

}  // namespace tvx
