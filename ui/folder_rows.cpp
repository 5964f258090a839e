/*
 * Turns folders into list rows. FolderRow stats a source folder, then sizes it with TreeSize,
 * which walks the tree without following links. For sealed previews, tree paths link rows: Below
 * tells whether one path lies strictly inside another. WithSubtrees and SumFolderSizes use Below
 * to widen a choice to whole subtrees and to total the files under each folder row.
 */
#include "ui/folder_rows.h"

#include <algorithm>

#include "platform/path.h"

namespace tvx::ui {
namespace {

// Bytes of the regular files below `folder`, links not followed; unreadable folders count 0.
std::uint64_t TreeSize(platform::FileSystem& fs, const std::string& folder, int depth) {
  if (depth > 256) return 0;  // a loop through bind mounts ends somewhere
  std::uint64_t sum = 0;
  const std::optional<std::vector<std::string>> names = fs.ListFolder(folder);
  if (!names) return 0;
  for (const std::string& name : *names) {
    const std::string path = platform::JoinPath(folder, name);
    const std::optional<platform::FileInfo> info = fs.LinkStat(path);
    // Entries that cannot be statted, and links, add nothing.
    if (!info || info->is_link) continue;
    if (info->is_directory) {
      sum += TreeSize(fs, path, depth + 1);
    } else if (info->is_regular) {
      // A negative reported size counts as 0.
      sum += static_cast<std::uint64_t>(std::max<std::int64_t>(info->size, 0));
    }
  }
  return sum;
}

bool Below(const std::string& path, const std::string& folder) {
  // A strict prefix followed by a separator: with folder "a/b", "a/b/c" is below, but "a/bc" and
  // "a/b" itself are not.
  return path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
         path[folder.size()] == platform::kSeparator;
}

}  // namespace

std::optional<jobs::FileRow> FolderRow(platform::FileSystem& fs, const std::string& path, std::int32_t number) {
  const std::optional<platform::FileInfo> info = fs.Stat(path);
  if (!info || !info->is_directory) return std::nullopt;
  jobs::FileRow row;
  row.number = number;
  std::string trimmed = path;
  while (trimmed.size() > 1 && trimmed.back() == platform::kSeparator) trimmed.pop_back();
  row.name = platform::LastComponent(trimmed);
  // The walk starts from the path as given, not the trimmed one.
  row.size = TreeSize(fs, path, 0);
  row.time = std::max<std::int64_t>(info->access_time, 0);
  row.path = trimmed;
  row.folder = true;
  return row;
}

std::vector<std::int32_t> WithSubtrees(const jobs::FileRowList& rows, const std::vector<std::int32_t>& chosen) {
  const auto isChosen = [&](std::int32_t number) {
    return std::find(chosen.begin(), chosen.end(), number) != chosen.end();
  };
  std::vector<std::string> folders;
  for (const jobs::FileRow& row : rows) {
    // Folder rows without a tree path start no subtree.
    if (row.folder && !row.treePath.empty() && isChosen(row.number)) folders.push_back(row.treePath);
  }
  std::vector<std::int32_t> numbers;
  for (const jobs::FileRow& row : rows) {
    const bool inside = std::any_of(folders.begin(), folders.end(),
                                    [&](const std::string& folder) { return Below(row.treePath, folder); });
    // Each row is added at most once and in list order, even if `chosen` repeats a number.
    if (isChosen(row.number) || inside) numbers.push_back(row.number);
  }
  return numbers;
}

void SumFolderSizes(jobs::FileRowList& rows) {
  for (jobs::FileRow& folder : rows) {
    if (!folder.folder || folder.treePath.empty()) continue;
    // Reset first, so calling this again gives the same sums.
    folder.size = 0;
    for (const jobs::FileRow& row : rows) {
      // Only file rows count, so nested folders are not counted twice: with file a/b/f of 10
      // bytes, both a and a/b show 10.
      if (!row.folder && Below(row.treePath, folder.treePath)) folder.size += row.size;
    }
  }
}

}  // namespace tvx::ui
