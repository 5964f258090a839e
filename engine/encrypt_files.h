// Packs source files into a new container under one password, reporting through a
// NotificationTarget. Runs on the calling thread; one encrypt call at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/notification.h"

namespace tvx {

struct EncryptSource {
  std::string path;          // narrow path of the file to pack
  std::uint32_t timeStamp;   // stored in the entry's record (the caller passes the last-access time)
};

// compressionMode: 0 stores every source as it is; 2 zip-stages every source whose extension is
// not already compressed. Returns 0 on success, -1 on failure or cancellation, -2 when the output
// cannot be created. `message` (may be null) receives the failure text, narrow like every engine
// string, when the failure has one (output not created, staging failed, a write failed, a source
// changed, too large, or the output is one of the sources); otherwise it is left empty. Posts
// JN_ENCRYPTING, JN_PROGRESS and one of JN_SUCCEEDED, JN_FAILED, JN_CANCELLED. Sources that cannot
// be opened are left out; long names and paths are shortened to their fields.
std::int32_t EncryptFiles(const std::vector<EncryptSource>& sources, const std::string& outputPath,
                          std::int32_t compressionMode, const std::string& password,
                          NotificationTarget* target, std::string* message);

// The number in the names of temporary archives: an 8-digit number with its last three digits
// replaced by a process-wide counter that wraps after 9999.
std::uint32_t TempNumber();

}  // namespace tvx
