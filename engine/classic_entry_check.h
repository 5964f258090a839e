// Whether a compressed entry of the classic format is whole: its archive's CRC is checked by
// unpacking it into private temporary files that are removed again. Used by TestContainer.
#pragma once

#include <string>

#include "engine/container_reader.h"
#include "engine/result.h"

namespace tvx {

// Reads the zipped entry's data from the container's position (just after its record, `cipher`
// ready for it). Stores in *whole whether the archive unpacked with a good CRC. Failures:
// kCannotCreate and kCannotWrite (the temporary files), kCannotRead and kDamaged (the container).
Result CheckZippedEntry(platform::FileSystem& fs, OpenedContainer& container, const std::string& containerPath,
                        AesContext& cipher, const EntryRecord& record, bool* whole);

}  // namespace tvx
