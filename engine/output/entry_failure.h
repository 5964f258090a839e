// The rule every format's decryption follows: an entry that cannot be written where it is to go
// is noted and passed over, and the run goes on; a failure of the container itself ends the run.
#pragma once

#include <string>

#include "engine/result.h"

namespace tvx {

// True when `result`, from restoring one entry to `outputPath`, concerns only that entry: its name
// (kBadName), its place (kOutputIsInput, kCannotCreate, kCannotWrite) or its own data found
// damaged on the way out (kDamaged naming the output rather than the container).
inline bool IsEntryFailure(const Result& result, const std::string& outputPath) {
  switch (result.kind()) {
    case ResultKind::kBadName:
    case ResultKind::kOutputIsInput:
    case ResultKind::kCannotCreate:
    case ResultKind::kCannotWrite:
      return true;
    case ResultKind::kDamaged:
      return result.path() == outputPath;
    default:
      return false;
  }
}

}  // namespace tvx
