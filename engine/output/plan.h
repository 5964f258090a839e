// The output plan of a decryption: which entry goes to which file below the output folder, with
// the renames for names too long for the file system or taken within the run. The formats'
// decryptions place their entries through it, and front ends check the same plan for files in
// the way before anything is written. Not thread-safe: one planner per run.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/output/names.h"

namespace tvx {

struct PlannedOutput {
  std::int32_t position = 0;  // the entry's
  std::string path;           // the file (or folder) it becomes, narrow
  NameChange change = NameChange::kNone;
  bool folder = false;        // a folder entry: made, never in the way of a file
};

// The plan of one run, in container order. Entries that have no place (a name that is no file
// name) are not in it.
using OutputPlan = std::vector<PlannedOutput>;

class OutputPlanner {
 public:
  explicit OutputPlanner(std::string folder) : folder_(std::move(folder)) {}

  // For a format whose entries land directly in the folder: the last component of the stored name,
  // shortened and made unique within the run (OutputNames). nullopt when the stored name ends in
  // no file name (empty, "." or "..").
  std::optional<PlannedOutput> PlaceByName(std::int32_t position, const std::string& storedName,
                                           const std::string& storedPath);
  // For a format with folders: the entry's own path below the folder (narrow, already checked).
  PlannedOutput PlaceInTree(std::int32_t position, const std::string& tree, bool folder) const;

  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  OutputNames names_;
};

}  // namespace tvx
