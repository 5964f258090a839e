#include "cli/posix/mount_tree.h"

#include "platform/file_system.h"
#include "platform/narrow_text.h"
#include "platform/path.h"

namespace tvx::cli {
namespace {

// The parts of a path between separators, empty ones left out.
std::vector<std::string> Parts(std::string_view path, char separator) {
  std::vector<std::string> parts;
  while (!path.empty()) {
    const std::size_t end = path.find(separator);
    const std::string_view part = path.substr(0, end);
    if (!part.empty()) parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return parts;
}

}  // namespace

MountTree::MountTree(const std::vector<ListedEntry>& entries, const OutputPlan& plan, std::int64_t folderTime) {
  // As a decryption would give them: a packed mode within what a new file may have, never a
  // set-id bit; a format without modes gets a new file's.
  const std::uint32_t fileMode = platform::NewFilePermissions();
  const std::uint32_t allowed = fileMode | 0111;
  nodes_.push_back({true, -1, 0, folderTime, allowed, {}});
  for (const PlannedOutput& planned : plan) {
    if (planned.position < 0 || static_cast<std::size_t>(planned.position) >= entries.size()) continue;
    const ListedEntry& entry = entries[static_cast<std::size_t>(planned.position)];
    // The plan's paths are narrow; the mounted names are the file system's UTF-8, as a
    // decryption's files get them.
    const std::vector<std::string> parts = Parts(platform::NarrowToUtf8Shown(planned.path), platform::kSeparator);
    if (parts.empty()) continue;
    std::optional<std::size_t> parent = 0;
    for (std::size_t i = 0; parent && i + 1 < parts.size(); ++i) parent = Folder(*parent, parts[i], folderTime);
    if (!parent) continue;
    const std::uint32_t mode = entry.mode ? *entry.mode & allowed : (planned.folder ? allowed : fileMode);
    if (planned.folder) {
      const std::optional<std::size_t> folder = Folder(*parent, parts.back(), entry.timeStamp);
      if (!folder || nodes_[*folder].entry >= 0) continue;
      nodes_[*folder].entry = planned.position;
      nodes_[*folder].time = entry.timeStamp;
      nodes_[*folder].mode = mode;
      continue;
    }
    if (nodes_[*parent].children.count(parts.back())) continue;
    nodes_.push_back({false, planned.position, entry.contentSize, entry.timeStamp, mode, {}});
    nodes_[*parent].children[parts.back()] = nodes_.size() - 1;
  }
}

std::optional<std::size_t> MountTree::Folder(std::size_t parent, const std::string& name, std::int64_t time) {
  if (auto found = nodes_[parent].children.find(name); found != nodes_[parent].children.end()) {
    if (!nodes_[found->second].folder) return std::nullopt;
    return found->second;
  }
  nodes_.push_back({true, -1, 0, time, platform::NewFilePermissions() | 0111, {}});
  nodes_[parent].children[name] = nodes_.size() - 1;
  return nodes_.size() - 1;
}

const MountNode* MountTree::Find(std::string_view path) const {
  std::size_t at = 0;
  for (const std::string& part : Parts(path, '/')) {
    const MountNode& folder = nodes_[at];
    auto found = folder.children.find(part);
    if (found == folder.children.end()) return nullptr;
    at = found->second;
  }
  return &nodes_[at];
}

}  // namespace tvx::cli
