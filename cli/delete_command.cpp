// tvx delete: removes chosen files from a container by rewriting it.
#include <algorithm>

#include "cli/cancel_on_signal.h"
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/counted_text.h"
#include "cli/exit_status.h"
#include "cli/progress_reporter.h"
#include "cli/result_text.h"
#include "cli/text.h"
#include "platform/file_system.h"

namespace tvx::cli {

int RunDelete(const Arguments& arguments, Console& console) {
  int status = kExitFailure;
  const ContainerName named{arguments.container, {}};
  ProgressReporter reporter(console.err, console.terminal && !arguments.quiet);
  // Locked from before it is read until it is replaced: the indices checked against its
  // directory name the entries that the rewrite removes.
  auto container = OpenCommandContainer(console, arguments, ChangeRequest(named, reporter), &status);
  if (!container) return status;
  const ContainerName& name = container->name;
  auto directory = ReadDirectory(console, *container, &status);
  if (!directory) return status;
  auto selection = CheckIndices(console, name, arguments.indices, directory->size());
  if (!selection) return kExitFailure;
  if (selection->size() == directory->size()) {
    PrintError(console, "cannot delete every file of a container; remove " + Quoted(name.utf8) + " itself instead");
    return kExitFailure;
  }
  // The new container is written beside the old one (beside a link's target) before it takes its
  // place.
  const std::string& where = container->handle->path();
  auto info = console.fs->Stat(where);
  if (info && console.fs->FreeSpace(where) <= static_cast<std::uint64_t>(info->size)) {
    PrintError(console, "not enough free disk space beside " + Quoted(name.utf8) + " to rewrite it");
    return kExitFailure;
  }

  DeletedCounts counts;
  Result result;
  {
    CancelOnSignal cancelOnSignal;
    result = container->handle->Delete(Selection::Only(*selection), &counts);
  }
  reporter.Finish();
  if (!result.ok()) return ChangeFailedExit(console, name, result, "deleting from");
  // Files and the folders of a sealed container, counted apart.
  std::size_t folders = 0;
  std::size_t removedFolders = 0;
  for (std::size_t i = 0; i < directory->size(); ++i) {
    if (!(*directory)[i].folder) continue;
    ++folders;
    if (std::binary_search(selection->begin(), selection->end(), static_cast<std::int32_t>(i))) ++removedFolders;
  }
  const std::size_t removed = selection->size();
  const std::size_t remaining = directory->size() - removed;
  PrintSummary(console, arguments.quiet,
            "deleted " + FilesAndFolders(removed - removedFolders, removedFolders) + " from " + Quoted(name.utf8) + "; " +
                FilesAndFolders(remaining - (folders - removedFolders), folders - removedFolders) +
                (remaining == 1 ? " remains" : " remain"));
  return kExitSuccess;
}

}  // namespace tvx::cli
