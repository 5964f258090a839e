// Making the folders of many paths from a container below one root, one path after another,
// without following a link anywhere below the root. One object per run, used by one thread.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_system.h"

namespace tvx::platform {

class FolderMaker {
 public:
  virtual ~FolderMaker() = default;
  // Makes every folder of `relative` (parts separated by kSeparator, none of them empty, "." or
  // "..") that is missing below the root, and finds the others to be real folders. Returns kOk;
  // or, with *failedEnd set to the length of the prefix of `relative` that names the part that
  // failed: kLink for a symbolic link there (it is not followed), kExists for something there
  // that is no folder, kBadName for a part that is no name, else why the folder could not be made.
  virtual Error Make(const std::string& relative, std::size_t* failedEnd) = 0;
};

// For the makers: the parts of `relative` and where each ends; kBadName, with *failedEnd at the
// end of the first part that is no name (empty, "." or ".."), before anything is made.
Error SplitFolderPath(const std::string& relative, std::vector<std::string_view>* parts,
                      std::vector<std::size_t>* ends, std::size_t* failedEnd);

// For file systems that hold nothing open: each part is checked with LinkStat and made with
// CreateDirectoryBelow, walking again from the root for every path.
std::unique_ptr<FolderMaker> WalkingFolderMaker(FileSystem& fs, std::string root);

// The real file system's: the folders of the last path stay open (openat with O_DIRECTORY |
// O_NOFOLLOW, then mkdirat inside the one held), so the next path below the same folders goes on
// from the deepest one they share instead of walking down from the root again, and a deep tree
// costs as much as its depth, not its square. `root` itself is the user's and may be reached
// through links.
std::unique_ptr<FolderMaker> HeldFolderMaker(std::string root);

}  // namespace tvx::platform
