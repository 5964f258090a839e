// Restores all or selected entries of a current-format container into a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/operation_context.h"
#include "engine/result.h"

namespace tvx {

// `selection` holds 0-based entry positions; empty means every entry. On success stores the
// number of entries written in *written (may be null). Posts JN_WRITING with each output path and
// JN_PROGRESS; the caller reports the end. Each file is written under a temporary name and takes
// the entry's name only when it is whole, replacing an existing file of that name then (never the
// container itself nor a file in the way of a temporary archive); after a failure or a cancel no
// part of the entry being written is left.
// Failures: those of OpenContainerForReading (kOlderFormat: use the legacy decoder), kDamaged,
// kCannotRead (the container), kBadName, kOutputIsInput, kCannotCreate, kCannotWrite (the output
// file), kCannotRemove (a temporary archive), kCancelled; the file being written is removed after
// a cancel.
Result DecryptContainer(const OperationContext& context, const std::string& containerPath,
                        const std::string& outputFolder, const std::string& password,
                        const std::vector<std::int32_t>& selection, std::int32_t* written);

}  // namespace tvx
