// Files without a name, for encrypted bytes an operation must keep on disk only while it runs (a
// container read from a pipe). The system frees them when they are closed, also when the process
// is killed, so nothing is ever left behind.
#pragma once

#include <memory>
#include <string>

#include "platform/file_system.h"

namespace tvx::platform {

// A new, empty file without a name on the file system of `folder` (narrow path; "" for the
// current folder), open for reading and writing, readable by the owner only. nullptr with *error
// set when the folder cannot hold one.
std::unique_ptr<File> CreateUnnamedFile(const std::string& folder, Error* error = nullptr);

// The folder for such files when no other is better: $TMPDIR, else /tmp (narrow path).
std::string TemporaryFolder();

}  // namespace tvx::platform
