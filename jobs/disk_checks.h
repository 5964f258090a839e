// The small checks the dialog's commands make before they start a job. Thread-safe.
#pragma once

#include <QString>
#include <cstdint>
#include <string>

namespace tvx::jobs {

// Bytes free for the user in the folder that holds the narrow `path`; all bits set (-1 read as a
// signed number) for a path shorter than three characters or when the space cannot be found out.
std::uint64_t GetFreeDiskSpace(const std::string& path);

// True only when `path` exists and is a folder.
bool IsExistingFolder(const QString& path);

}  // namespace tvx::jobs
