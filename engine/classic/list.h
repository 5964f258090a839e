// Reads a classic container's directory, without decrypting file data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/classic/reader.h"
#include "engine/listed_entry.h"
#include "engine/result.h"

namespace tvx {

// An entry as its record stores it: the name and path narrow, for planning outputs by name, and
// where its data lie, for reading them in place.
struct ClassicListing {
  std::string name;
  std::string path;
  std::uint32_t size = 0;  // the low 32 bits of the source size
  std::uint32_t timeStamp = 0;
  EntryKind kind = EntryKind::kPlain;
  std::int64_t sourceSize = 0;
  std::int64_t dataSize = 0;
  std::int64_t dataStart = 0;  // the file offset of the entry's data
};

// The entry as listings show it, its text in UTF-8.
ListedEntry Shown(const ClassicListing& listing);

// Appends every entry of the unlocked `container` (named `path`), in container order, to
// *entries, reading from the first record on. Returns ok or kDamaged (a record that is short or
// unsound, or data that ends before its size); on a failure *entries may hold the entries read
// before it.
Result ListClassic(OpenedContainer& container, const std::string& path, std::vector<ClassicListing>* entries);

}  // namespace tvx
