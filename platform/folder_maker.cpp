// The folder maker for file systems that hold nothing open: each path walked from the root.
#include "platform/folder_maker.h"

#include <string_view>
#include <utility>

#include "platform/path.h"

namespace tvx::platform {
namespace {

class Walking final : public FolderMaker {
 public:
  Walking(FileSystem& fs, std::string root) : fs_(fs), root_(std::move(root)) {}

  Error Make(const std::string& relative, std::size_t* failedEnd) override {
    std::vector<std::string_view> parts;
    std::vector<std::size_t> ends;
    // Splitting first means a bad part anywhere, as in "a/../b", fails with kBadName before any
    // folder is made.
    if (const Error split = SplitFolderPath(relative, &parts, &ends, failedEnd); split != Error::kOk) return split;
    std::string path = root_;
    for (std::size_t i = 0; i < parts.size(); ++i) {
      *failedEnd = ends[i];
      path = JoinPath(path, parts[i]);
      // LinkStat does not follow a link, so a link here is reported as kLink rather than walked
      // through.
      if (const std::optional<FileInfo> info = fs_.LinkStat(path); !info) {
        // Passes root_ and the prefix that ends at this part ("a", then "a/b" for "a/b"), not the
        // joined path.
        if (const Error made = fs_.CreateDirectoryBelow(root_, relative.substr(0, ends[i])); made != Error::kOk) {
          return made;
        }
      } else if (info->is_link) {
        return Error::kLink;
      } else if (!info->is_directory) {
        return Error::kExists;
      }
    }
    return Error::kOk;
  }

 private:
  FileSystem& fs_;
  std::string root_;
};

}  // namespace

Error SplitFolderPath(const std::string& relative, std::vector<std::string_view>* parts,
                      std::vector<std::size_t>* ends, std::size_t* failedEnd) {
  for (std::size_t start = 0;;) {
    const std::size_t end = FindSeparator(relative, start);
    const std::size_t partEnd = end == std::string::npos ? relative.size() : end;
    // The views point into `relative`, which must outlive *parts.
    const std::string_view part = std::string_view(relative).substr(start, partEnd - start);
    // An empty path, a doubled separator or a trailing one gives an empty part: "a/" fails with
    // *failedEnd at 2.
    if (part.empty() || part == "." || part == "..") {
      *failedEnd = partEnd;
      return Error::kBadName;
    }
    parts->push_back(part);
    ends->push_back(partEnd);
    if (end == std::string::npos) return Error::kOk;
    // Steps over the one-byte separator that FindSeparator found.
    start = end + 1;
  }
}

std::unique_ptr<FolderMaker> WalkingFolderMaker(FileSystem& fs, std::string root) {
  return std::make_unique<Walking>(fs, std::move(root));
}

}  // namespace tvx::platform
