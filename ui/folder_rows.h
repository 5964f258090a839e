// Folders as rows of the dialog's lists: a chosen source folder becomes one row whose size is the
// sum of the files below it, and a folder row of a previewed sealed container stands for its
// whole subtree. User-interface thread only.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "jobs/file_row.h"
#include "platform/file_system.h"

namespace tvx::ui {

// The row for the folder at the narrow `path`, numbered `number`; nullopt when it is no folder.
// Symbolic links below it are not followed (the sealed encryption leaves them out too).
std::optional<jobs::FileRow> FolderRow(platform::FileSystem& fs, const std::string& path, std::int32_t number);

// The numbers of `rows` that `chosen` names, with every row below a chosen folder row added
// (sealed entries, by their tree paths), in row order.
std::vector<std::int32_t> WithSubtrees(const jobs::FileRowList& rows, const std::vector<std::int32_t>& chosen);

// A folder's size shown as the sum of the entries below it (sealed previews; a folder entry has
// no bytes of its own).
void SumFolderSizes(jobs::FileRowList& rows);

}  // namespace tvx::ui
