// Appends entries to a classic container in place: the new records and data go after the last
// entry and reach the disk before the header's count says they are there, so that a crash between
// the two leaves bytes after the last entry, which readers never reach and the next add or delete
// removes.
#pragma once

#include <string>
#include <vector>

#include "engine/classic/reader.h"
#include "engine/encrypt_source.h"
#include "engine/operation_context.h"
#include "engine/reports.h"
#include "engine/result.h"

namespace tvx {

// Appends `sources` to the unlocked `container`, which lies at `target` (a link already resolved)
// and whose lock the caller holds from before it was read until this returns. Sources that
// cannot be opened are left out, as an encryption leaves them out. Reports FileStarted and the
// percentage; the caller reports the end. On success fills *counts (may be null), and the
// container's file is then the one written, open for reading and writing. Failures: kDamaged
// (the entries do not reach their end), kCannotRead (a source), kWriteProtected (RefuseWriteProtected),
// kCannotWrite (the container), kSourceChanged, kTooLarge, kOutputIsInput, kCancelled; the container
// then lists its old entries (and, once the writing had begun, holds nothing after them).
Result AddClassic(const OperationContext& context, OpenedContainer& container, const std::string& target,
                  const std::vector<EncryptSource>& sources, CompressionMode compressionMode, AddedCounts* counts);

}  // namespace tvx
