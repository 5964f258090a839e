// Restores all or selected entries of a current-format container into a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/notification.h"

namespace tvx {

// `selection` holds 0-based entry positions; empty means every entry. Returns the number of
// entries written, or -1 (failure), -2 (older-format container: use the legacy decoder),
// -3 (wrong password). Posts JN_WRITING with each output path and JN_PROGRESS. Existing files of
// an entry's name are replaced, but never the container itself nor a file that is in the way of
// a zipped entry's temporary archive.
std::int32_t DecryptContainer(const std::string& containerPath, const std::string& outputFolder,
                              const std::string& password, const std::vector<std::int32_t>& selection,
                              NotificationTarget* target);

}  // namespace tvx
