// Reads a container through and says whether each entry is whole, writing nothing the user sees.
// Runs on the calling thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/operation_context.h"
#include "engine/result.h"

namespace tvx {

enum class EntryState {
  kWhole,         // every byte checked (sealed), or the CRC of a compressed entry agreed (classic)
  kDamaged,
  kNotCheckable,  // a stored entry of the classic format, which carries nothing to check it by
};

struct TestedEntry {
  std::int32_t index = 0;
  std::string name;  // narrow
  EntryState state = EntryState::kWhole;
};

struct TestReport {
  bool sealed = false;
  std::vector<TestedEntry> entries;  // the chosen ones, in container order
};

// `selection`: 0-based positions; empty means every entry; positions the container does not
// have are passed over. Fills *report. Failures of the container as a whole end the run: those
// of opening it (kWrongPassword, kNotContainer, kOlderFormat, kUnsupported, kCannotRead), kDamaged
// (its structure: a header, a record, an entry missing or cut off), kCancelled.
Result TestContainer(const OperationContext& context, const std::string& containerPath, const std::string& password,
                     const std::vector<std::int32_t>& selection, TestReport* report);

}  // namespace tvx
