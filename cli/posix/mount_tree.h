// The folder tree a mounted container shows: every entry at the place a decryption would give it
// (the output plan), with the folders its paths need, and each node's size, time and mode from the
// records. Built once before mounting and read-only afterwards, so any thread may read it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/listed_entry.h"
#include "engine/output/plan.h"

namespace tvx::cli {

struct MountNode {
  bool folder = true;
  std::int32_t entry = -1;  // the container position of a file (or of a folder entry); -1 for none
  std::int64_t size = 0;
  std::int64_t time = 0;  // seconds since 1970
  std::uint32_t mode = 0;  // permission bits
  std::map<std::string, std::size_t> children;  // by name (UTF-8), for a folder
};

class MountTree {
 public:
  // The tree of `entries` (as listed) placed by `plan` (made for the folder ""), with `folderTime`
  // for folders that no entry stands for. A place taken already, or below a file, is left out.
  MountTree(const std::vector<ListedEntry>& entries, const OutputPlan& plan, std::int64_t folderTime);

  // The node at `path` ("/" for the root, "/a/b" below it); nullptr when there is none.
  const MountNode* Find(std::string_view path) const;
  const MountNode& node(std::size_t index) const { return nodes_[index]; }
  const MountNode& root() const { return nodes_.front(); }

 private:
  // The folder named `name` in folder `parent`, made when missing; nullopt when a file has it.
  std::optional<std::size_t> Folder(std::size_t parent, const std::string& name, std::int64_t time);

  std::vector<MountNode> nodes_;  // the root first
};

}  // namespace tvx::cli
