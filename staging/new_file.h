// Creating a file that did not exist before: the preferred name first, then numbered variants of
// it in the same folder, so no existing file is ever replaced. The file is readable by its owner
// only, as it is a temporary one that holds plaintext. Thread-safe (the exclusive create
// of the file system decides every race).
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tvx::staging {

struct NewFile {
  std::unique_ptr<platform::File> file;  // nullptr when no file could be created
  std::string path;                      // the name the file was created under
};

// Tries `preferredPath`, then "stem-1.ext", "stem-2.ext", ... (the extension is the part of the
// last component from its last "."), while the names are taken. Stops at the first failure other
// than an existing name, or after a bounded number of tries; *reason (may be null) then holds why.
NewFile CreateNewFile(platform::FileSystem& fs, const std::string& preferredPath, platform::Error* reason = nullptr);

}  // namespace tvx::staging
