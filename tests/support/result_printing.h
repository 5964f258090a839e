// Readable test output for engine results: gtest prints a Result as its kind's name, path and
// reason instead of its bytes.
#pragma once

#include <ostream>

#include "engine/result.h"

namespace tvx {

inline void PrintTo(ResultKind kind, std::ostream* os) { *os << ResultKindName(kind); }

inline void PrintTo(const Result& result, std::ostream* os) {
  *os << ResultKindName(result.kind());
  if (!result.path().empty()) *os << " \"" << result.path() << "\"";
  if (result.reason() != platform::Error::kOk) *os << ": " << platform::ErrorText(result.reason());
}

}  // namespace tvx
