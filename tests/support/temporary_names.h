// Whether a file an operation touched is the file a result names or one of its temporary files:
// the hidden ".NAME.tvx-part" beside it, or NAME followed by a suffix (".zip", ".part").
#pragma once

#include <string>

#include "platform/path.h"

namespace tvx::testing {

// `path` with every separator the system's own (on Windows "/" names the same folders as "\").
inline std::string SystemSeparators(std::string path) {
  if (platform::kSlashAndColonSeparate) {
    for (std::size_t at = platform::FindSeparator(path); at != std::string::npos; at = platform::FindSeparator(path, at + 1)) {
      path[at] = platform::kSeparator;
    }
  }
  return path;
}

inline bool IsFileOrItsTemporary(const std::string& touchedPath, const std::string& namedPath) {
  const std::string touched = SystemSeparators(touchedPath);
  const std::string named = SystemSeparators(namedPath);
  if (touched.starts_with(named)) return true;
  std::string name = ".";
  name.append(platform::LastComponent(named)).append(".tvx-part");
  return touched.starts_with(platform::JoinPath(platform::FolderPart(named), name));
}

}  // namespace tvx::testing
