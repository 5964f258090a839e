// tvx delete: removes chosen files from a container by rewriting it.
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/exit_status.h"
#include "cli/progress_reporter.h"
#include "cli/text.h"
#include "engine/delete_entries.h"
#include "platform/file_system.h"

namespace tvx::cli {

int RunDelete(const Arguments& arguments, Console& console) {
  auto narrow = NarrowPath(console, arguments.container);
  if (!narrow) return kExitFailure;
  const ContainerName container{arguments.container, *narrow};
  int status = kExitFailure;
  auto kind = ExamineContainer(console, container, &status);
  if (!kind) return status;
  if (*kind == ContainerKind::kOlder) {
    PrintError(console, OlderFormatMessage(container, "changed"));
    return kExitFailure;
  }
  auto password = GetPassword(console, arguments, /*confirm=*/false, &status);
  if (!password) return status;
  auto directory = ReadDirectory(console, container, *password, &status);
  if (!directory) return status;
  auto selection = CheckIndices(console, container, arguments.indices, directory->names.size());
  if (!selection) return kExitFailure;
  if (selection->size() == directory->names.size()) {
    PrintError(console, "cannot delete every file of a container; remove " + Quoted(container.utf8) +
                            " itself instead");
    return kExitFailure;
  }
  // The new container is written beside the old one before it takes its place.
  auto info = platform::Fs().Stat(container.narrow);
  if (info && platform::Fs().FreeSpace(container.narrow) <= static_cast<std::uint64_t>(info->size)) {
    PrintError(console, "not enough free disk space beside " + Quoted(container.utf8) + " to rewrite it");
    return kExitFailure;
  }

  ProgressReporter reporter(console.err, console.terminal && !arguments.quiet);
  const std::int32_t result = DeleteEntries(container.narrow, *password, *selection, &reporter);
  reporter.Finish();
  switch (result) {
    case -3:
      PrintError(console, "wrong password for " + Quoted(container.utf8));
      return kExitWrongPassword;
    case -2:
      PrintError(console, OlderFormatMessage(container, "changed"));
      return kExitFailure;
    case -1:
      PrintError(console, "deleting from " + Quoted(container.utf8) + " failed; the container is unchanged");
      return kExitFailure;
    default:
      break;
  }
  PrintNote(console, arguments.quiet,
            "deleted " + std::to_string(selection->size()) + " of " + std::to_string(directory->names.size()) +
                " files from " + Quoted(container.utf8) + "; " + std::to_string(result) + " remain");
  return kExitSuccess;
}

}  // namespace tvx::cli
