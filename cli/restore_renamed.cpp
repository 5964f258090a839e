// Restoring under the next free name: a second run of the engine into a private folder, whose
// files then move next to the files they must not replace.
#include "cli/restore_renamed.h"

#include <unistd.h>

#include <filesystem>
#include <map>

#include "cli/cancel_on_signal.h"
#include "cli/text.h"
#include "engine/output/names.h"
#include "platform/file_system.h"
#include "platform/path.h"

namespace tvx::cli {
namespace {

// A new folder inside `folder` that no one else uses; "" when none can be made.
std::string MakePrivateFolder(platform::FileSystem& fs, const std::string& folder) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string path = platform::JoinPath(
        folder, ".tvx-rename-" + std::to_string(::getpid()) + "-" + std::to_string(attempt));
    if (fs.CreateDirectory(path) == platform::Error::kOk) return path;
  }
  return {};
}

// The next name beside `inTheWay` that no file has: "stem (1).ext", "stem (2).ext", ...
std::string NextFreeName(platform::FileSystem& fs, const std::string& inTheWay) {
  const std::string folder = platform::ContainingFolder(inTheWay);
  OutputNames names;
  const std::string name = platform::LastComponent(inTheWay);
  names.Next(name);  // the name in the way itself
  for (;;) {
    const std::string candidate = platform::JoinPath(folder, names.Next(name));
    if (!fs.LinkStat(candidate)) return candidate;
  }
}

// Removes the private folder with what a failed run left in it. Its name is ASCII, so its path
// in UTF-8 is the folder's as the user gave it, followed by that name.
void RemoveTree(const std::string& folderUtf8, const std::string& scratch) {
  const std::string path = folderUtf8 + "/" + platform::LastComponent(scratch);
  std::error_code ignored;
  std::filesystem::remove_all(std::u8string(path.begin(), path.end()), ignored);
}

}  // namespace

Result RestoreUnderFreeNames(Console& console, DecryptRequest& request, const Directory& directory,
                             const std::vector<PlannedOutput>& renamed, DecryptReport* report) {
  platform::FileSystem& fs = *console.fs;
  const std::string scratch = MakePrivateFolder(fs, request.folder.narrow);
  if (scratch.empty()) return Result::Failure(ResultKind::kCannotCreate, request.folder.narrow);
  std::map<std::int32_t, std::string> inTheWay;
  for (const PlannedOutput& entry : renamed) inTheWay[entry.position] = entry.path;
  // In container order, as the engine restores and names them.
  std::vector<std::int32_t> positions;
  for (const auto& [position, path] : inTheWay) positions.push_back(position);
  Container& container = *request.container.handle;
  DecryptReport restored;
  DecryptTarget target;
  target.folder = scratch;
  target.selection = Selection::Only(positions);
  Result result;
  {
    CancelOnSignal cancelOnSignal;
    result = container.Decrypt(target, &restored);
  }
  if (request.reporter) request.reporter->Finish();
  // Where the run put each entry: the plan the engine followed.
  OutputPlan plan;
  if (result.ok()) result = container.PlanOutputs(target.selection, scratch, &plan);
  if (result.ok()) {
    for (const PlannedOutput& entry : plan) {
      if (entry.folder) continue;
      if (!fs.LinkStat(entry.path)) continue;  // not written: in the report already
      const std::string target = NextFreeName(fs, inTheWay[entry.position]);
      if (const platform::Error moved = fs.Rename(entry.path, target); moved != platform::Error::kOk) {
        restored.notWritten.push_back({target, Result::Failure(ResultKind::kCannotCreate, target, moved)});
        --restored.written;
        continue;
      }
      PrintError(console, "note: " + Quoted(directory[static_cast<std::size_t>(entry.position)].name.utf8()) +
                              " was written as " + Quoted(DisplayText(target)) + " (a file of its name exists already)");
    }
  }
  RemoveTree(request.folder.utf8, scratch);
  report->written += restored.written;
  report->folders += restored.folders;
  report->notWritten.insert(report->notWritten.end(), restored.notWritten.begin(), restored.notWritten.end());
  return result;
}

}  // namespace tvx::cli
