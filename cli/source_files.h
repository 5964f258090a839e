// The files a command packs (encrypt) or adds (add), as they are named on the command line:
// made absolute, converted to the engine's narrow text and checked before anything is written.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli/console.h"
#include "engine/encrypt_source.h"

namespace tvx::cli {

struct Source {
  std::string utf8;  // absolute, for messages
  std::pair<std::uint64_t, std::uint64_t> identity;  // device and inode, as checked
};

// The current folder, asked for once however many paths are made absolute; empty when it cannot
// be known (Absolute then asks the system for each path, which fails the same way).
std::filesystem::path CurrentFolder();

// The absolute form of a path from the command line, below `current` (CurrentFolder) unless it is
// absolute, with "." and ".." steps resolved by spelling (links are kept, as a file dialog keeps
// them) and no separator at the end, so that `pics/`, `.` and `..` name their folder by its own
// name.
std::string Absolute(const std::filesystem::path& current, const std::string& utf8);

// What a folder among the files is: packed as a tree, or refused (with the advice to use the
// sealed format, where that would take it).
enum class FolderSources { kTaken, kRefused, kRefusedTryingSealed };

// As the desktop program's Add files: each file must exist and be one this process may read; it is
// looked at, never opened here (the engine opens each file once, when it packs it). A file named
// twice is taken once. Prints why and returns nullopt when a file is refused.
// Each source comes with its engine form in *engine, at the same position: the narrow path to
// open, the name as typed to store, and what the check found (EncryptSource::examined), so that
// the engine need not look again. A long list of files keeps one copy of each.
std::optional<std::vector<Source>> CheckSources(Console& console, const std::vector<std::string>& files,
                                                FolderSources folders, std::vector<EncryptSource>* engine);

}  // namespace tvx::cli
