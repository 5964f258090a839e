// Reads a classic container's directory, without decrypting file data.
#pragma once

#include <string>
#include <vector>

#include "engine/classic/reader.h"
#include "engine/listed_entry.h"
#include "engine/result.h"

namespace tvx {

// Appends every entry of the unlocked `container` (named `path`), in container order, to
// *entries, reading from the first record on. Returns ok or kDamaged (a record that is short or
// unsound, or data that ends before its size); on a failure *entries may hold the entries read
// before it.
Result ListClassic(OpenedContainer& container, const std::string& path, std::vector<ListedEntry>* entries);

}  // namespace tvx
