// Counts in the summaries tvx prints: "1 file", "5 files and 2 folders". Pure functions.
#pragma once

#include <cstddef>
#include <string>

namespace tvx::cli {

// "1 file", "3 files".
std::string Files(std::size_t count);
// Files, and folders when there are any: "5 files and 1 folder".
std::string FilesAndFolders(std::size_t files, std::size_t folders);

}  // namespace tvx::cli
