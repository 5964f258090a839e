// tvx add: appends files to a container in place, without rewriting the files it holds.
#include "cli/cancel_on_signal.h"
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/counted_text.h"
#include "cli/exit_status.h"
#include "cli/progress_reporter.h"
#include "cli/result_text.h"
#include "cli/source_files.h"
#include "cli/text.h"
#include "platform/file_system.h"

namespace tvx::cli {

int RunAdd(const Arguments& arguments, Console& console) {
  const ContainerName named{arguments.container, {}};
  // By identity: a link or another spelling of the container counts.
  const auto containerPath = NarrowPath(console, Absolute(CurrentFolder(), arguments.container));
  if (!containerPath) return kExitFailure;

  int status = kExitFailure;
  ProgressReporter reporter(console.err, console.terminal && !arguments.quiet);
  std::optional<std::vector<Source>> sources;
  std::vector<EncryptSource> request;
  // Locked from before its end is found until what names the new files is rewritten.
  OpenRequest open = ChangeRequest(named, reporter);
  // Every file is checked before the password is asked for, as encrypt checks them; a folder is
  // taken where the container's format keeps trees.
  open.examined = [&](const ContainerTraits& traits) {
    sources = CheckSources(console, arguments.files,
                           traits.holdsFolders ? FolderSources::kTaken : FolderSources::kRefused, &request);
    if (!sources) return false;
    const std::optional<platform::FileInfo> self = console.fs->Stat(*containerPath);
    for (const Source& source : *sources) {
      if (self && source.identity == std::pair{self->device, self->inode}) {
        PrintError(console, "the container " + Quoted(arguments.container) + " is one of the files to add");
        return false;
      }
    }
    return true;
  };
  auto container = OpenCommandContainer(console, arguments, open, &status);
  if (!container) return status;
  const ContainerName& name = container->name;
  // The names only where a bar shows them.
  std::vector<std::string> names;
  if (console.terminal && !arguments.quiet) {
    for (const EncryptSource& source : request) names.push_back(source.name.utf8());
  }
  reporter.SetNames(names);
  // The password is checked and the entries walked before anything is written.
  if (!ReadDirectory(console, *container, &status)) return status;

  AddedCounts counts;
  Result result;
  {
    CancelOnSignal cancelOnSignal;
    result = container->handle->Add(request, arguments.compress ? CompressionMode::kZip : CompressionMode::kStore,
                                    &counts);
  }
  reporter.Finish();
  if (!result.ok()) return ChangeFailedExit(console, name, result, "adding to");
  for (std::size_t i = 0; i < sources->size(); ++i) {
    if (!reporter.Started(i)) {
      PrintError(console, "cannot read " + Quoted((*sources)[i].utf8) + " any more; it was not added to " +
                              Quoted(name.utf8));
      return kExitFailure;
    }
  }
  PrintSummary(console, arguments.quiet,
               "added " + Files(static_cast<std::size_t>(counts.added)) + " to " + Quoted(name.utf8) + "; it holds " +
                   Files(static_cast<std::size_t>(counts.total)));
  return kExitSuccess;
}

}  // namespace tvx::cli
