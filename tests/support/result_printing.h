// Readable test output for engine results: gtest prints a Result as its kind's name, path and
// reason instead of its bytes, and the counts of a change as words.
#pragma once

#include <ostream>

#include "engine/reports.h"
#include "engine/result.h"

namespace tvx {

inline void PrintTo(ResultKind kind, std::ostream* os) { *os << ResultKindName(kind); }

inline void PrintTo(const Result& result, std::ostream* os) {
  *os << ResultKindName(result.kind());
  if (!result.path().empty()) *os << " \"" << result.path() << "\"";
  if (result.reason() != platform::Error::kOk) *os << ": " << platform::ErrorText(result.reason());
}

inline void PrintTo(const DeletedCounts& c, std::ostream* os) { *os << c.removed << " removed, " << c.remaining << " left"; }
inline void PrintTo(const AddedCounts& c, std::ostream* os) { *os << c.added << " added, " << c.total << " in all"; }

}  // namespace tvx
