// Removes entries from a container by writing a new one beside it and renaming it into place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/operation_context.h"
#include "engine/result.h"

namespace tvx {

struct DeletedCounts {
  std::int32_t removed = 0;    // entries removed (a position listed twice counts once)
  std::int32_t remaining = 0;  // entries the container holds now

  bool operator==(const DeletedCounts&) const = default;
};

// `selection`: 0-based positions to remove. An empty selection succeeds at once with nothing
// done and *counts untouched. Reports the percentage; the caller reports the end. On success fills
// *counts (may be null). Failures: kInUse (another writer holds the container's lock), those of
// OpenContainerForReading, kNoSuchEntry (a position the container does not have), kDamaged,
// kCannotCreate and kCannotWrite (the new container, or the container when it cannot be
// replaced), kCancelled. The old container is untouched unless the whole new one was written and
// renamed over it; the new one keeps the old one's permissions, and its owner and group where
// permitted. A container reached through a symbolic link is rewritten at the link's target, and
// failures name that file. The container's lock is held from before it is read until it is
// replaced, so positions always mean the entries of the container that is rewritten.
Result DeleteEntries(const OperationContext& context, const std::string& containerPath, const std::string& password,
                     const std::vector<std::int32_t>& selection, DeletedCounts* counts);

}  // namespace tvx
