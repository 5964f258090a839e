// Reads a classic container through and says whether each entry is whole, writing nothing the
// user sees. Runs on the calling thread.
#pragma once

#include <string>

#include "engine/classic/reader.h"
#include "engine/operation_context.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "engine/selection.h"

namespace tvx {

// Tests the `selection` of the unlocked `container` (named `path`); positions the container does
// not have are passed over. Appends to report->entries. Failures of the container as a whole end
// the run: kDamaged (a record, or an entry cut off), kCannotRead, kCancelled.
Result TestClassic(const OperationContext& context, OpenedContainer& container, const std::string& path,
                   const Selection& selection, TestReport* report);

}  // namespace tvx
