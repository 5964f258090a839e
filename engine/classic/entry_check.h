// Whether a compressed entry of the classic format is whole: its archive is read where it lies in
// the container and unpacked into nothing, so its sizes and CRC are checked without a file
// written anywhere. Used by TestClassic.
#pragma once

#include <string>

#include "engine/classic/reader.h"
#include "engine/result.h"

namespace tvx {

// Checks the zipped entry whose data start at the container's position (just after its record).
// Stores in *whole whether the archive unpacked to the record's size with a good CRC. Fails with
// kCannotRead when the container cannot be read.
Result CheckZippedEntry(OpenedContainer& container, const std::string& containerPath, const EntryRecord& record,
                        bool* whole);

}  // namespace tvx
