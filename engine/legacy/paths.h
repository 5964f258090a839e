// Where the entries of a legacy 2.x container may be written: each name only as a relative path
// below the output folder, and the folders those paths need. Not thread-safe per object; the
// functions are pure.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace tvx {

// The narrow entry name ("\" between folders; "/" is taken as a separator too) as a relative path
// with the platform's separator. nullopt for a name that must not be written: empty, absolute (a
// leading "\" or "/", or a drive such as "C:"), holding a ".." component, naming no file (it ends
// with a separator or "."), or not readable as narrow text.
std::optional<std::string> LegacyRelativePath(std::string_view name);

// The folders that relative paths need, each listed once and after its parent.
class LegacyFolderList {
 public:
  // Adds every folder that holds `relativePath`, shallowest first.
  void AddFoldersOf(std::string_view relativePath);
  const std::vector<std::string>& folders() const { return folders_; }

 private:
  std::vector<std::string> folders_;
  std::unordered_set<std::string> seen_;
};

}  // namespace tvx
