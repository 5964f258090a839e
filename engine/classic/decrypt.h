// Restores all or selected entries of a classic container into a folder.
#pragma once

#include <string>

#include "engine/classic/reader.h"
#include "engine/operation_context.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "engine/selection.h"

namespace tvx {

// Restores the `selection` of the unlocked `container` (named `path`) into `outputFolder`, reading
// from the first record on. Fills *report (may be null). An entry that cannot be written (its
// name, a full disk, a folder without write access) is noted in the report and the others are
// still restored; the result is then still ok. An entry whose file name is too long for the file
// system, or that this run has already written to (two entries of one name), gets a shortened or
// numbered name (OutputPlanner), also noted. Reports Writing with each output path and
// the percentage; the caller reports the end. Each file is written under a temporary name and takes
// the entry's name only when it is whole, replacing an existing file of that name then (never the
// container itself); a compressed entry is unpacked where it lies in the container, and must come
// out at its record's size with a matching checksum; after a failure or a cancel no part of the
// entry being written is left. Failures end the run: kDamaged and kCannotRead (the container),
// kCancelled.
Result DecryptClassic(const OperationContext& context, OpenedContainer& container, const std::string& path,
                      const std::string& outputFolder, const Selection& selection, DecryptReport* report);

}  // namespace tvx
