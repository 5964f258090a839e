// Removes entries from a classic container by writing a new one beside it and renaming it into
// place.
#pragma once

#include <string>

#include "engine/classic/reader.h"
#include "engine/operation_context.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "engine/selection.h"

namespace tvx {

// Removes `removed` from the unlocked `container`, which lies at `target` (a link already
// resolved) and whose lock the caller holds from before it was read until this returns. Choosing
// none succeeds at once with nothing done and *counts untouched. Reports the percentage; the caller
// reports the end. On success fills *counts (may be null). Failures: kNoSuchEntry (a position the
// container does not have), kDamaged, kCannotCreate and kCannotWrite (the new container, or the
// container when it cannot be replaced), kCancelled. The old container is untouched unless the
// whole new one was written and renamed over it (RewriteContainer).
Result DeleteClassic(const OperationContext& context, OpenedContainer& container, const std::string& target,
                     const Selection& removed, DeletedCounts* counts);

}  // namespace tvx
