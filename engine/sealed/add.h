// Appends entries to a sealed container in place, as its layout allows: the new frames and a new
// directory go after the old directory and reach the disk before the prelude's directory offset
// names them, so that a crash between the two leaves the container as it was, with bytes after
// its directory that readers pass over and the next add cuts away.
#pragma once

#include <string>
#include <vector>

#include "engine/encrypt_source.h"
#include "engine/operation_context.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "engine/sealed/reader.h"

namespace tvx {

// Appends `sources` to the container `reader` has unlocked and whose `directory` it has read;
// the container lies at `target` (a link already resolved), and the caller holds its lock from
// before it was read until this returns. Sources are planned as an encryption plans them (a
// folder as its tree; a top-level name the container has already gets " (1)"); those that
// cannot be opened are left out. Reports FileStarted and the percentage; the caller reports the
// end. On success fills *counts (may be null) and hands `reader` the file written
// (SealedReader::TakeAppended), whose directory is then to be read again. Failures: kCannotRead, kSourceChanged, kBadName,
// kNameNotStorable, kTooLarge, kOutputIsInput (a source), kWriteProtected and kCannotWrite (the
// container), kCancelled; the container then lists its old entries (and, once the writing had
// begun, holds nothing after its directory).
Result AddSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                 const std::string& target, const std::vector<EncryptSource>& sources, bool compress,
                 AddedCounts* counts);

}  // namespace tvx
