// Removes entries from a container by writing a new one beside it and renaming it into place.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/notification.h"

namespace tvx {

// `selection`: 0-based positions to remove (one listed twice counts once; one that does not exist
// fails the call). Returns the new entry count, 0 at once for an empty selection, -1 on failure,
// -2 for an older-format container, -3 for a wrong password. Posts JN_PROGRESS and then JN_DELETED, JN_DELETE_FAILED or JN_WRONG_PASSWORD. The old
// container is untouched unless the whole new one was written and renamed over it.
std::int32_t DeleteEntries(const std::string& containerPath, const std::string& password,
                           const std::vector<std::int32_t>& selection, NotificationTarget* target);

}  // namespace tvx
