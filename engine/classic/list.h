// Reads a container's directory after checking the password, without decrypting file data.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/operation_context.h"
#include "engine/result.h"

namespace tvx {

// One entry as the listing shows it (narrow text).
struct ListedEntry {
  std::string name;
  std::string path;          // as packed
  std::uint32_t size = 0;    // the low 32 bits of the source size
  std::uint32_t timeStamp = 0;
  // Sealed containers only: where below the output folder the entry is restored (narrow, with
  // the platform's separators), and whether it is a folder. Empty for the classic format, whose
  // entries land directly in the output folder under their name.
  std::string treePath;
  bool folder = false;
};

// Appends every entry, in container order, to *entries. Both formats are read. Returns ok, or
// kCannotRead, kNotContainer, kDamaged (all three shown as unreadable), kOlderFormat (which
// cannot be listed), kWrongPassword, kUnsupported (a sealed container this program does not
// open); on a failure *entries may hold the entries read before it.
Result ListContainer(const OperationContext& context, const std::string& containerPath,
                     const std::string& password, std::vector<ListedEntry>* entries);

}  // namespace tvx
