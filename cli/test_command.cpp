// tvx test: reads a container through and says whether each file is whole; nothing is written.
#include "cli/cancel_on_signal.h"
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/exit_status.h"
#include "cli/progress_reporter.h"
#include "cli/result_text.h"
#include "cli/text.h"
#include "platform/unnamed_file.h"

namespace tvx::cli {

int RunTest(const Arguments& arguments, Console& given) {
  // From a pipe the container is kept, still encrypted, in a file without a name: checking a
  // compressed entry reads its archive out of order.
  ContainerConsole input(given, arguments, platform::StandardInputFileSystem::Mode::kSpooled,
                         platform::TemporaryFolder());
  Console& console = input.get();
  // Starts as failure; OpenCommandContainer and ReadDirectory set it through the pointer when they
  // return nothing, and the command exits with that value.
  int status = kExitFailure;
  const ContainerName named{arguments.container, {}};
  // The bar is drawn only when standard error is a terminal and quiet output was not asked for.
  ProgressReporter reporter(console.err, console.terminal && !arguments.quiet);
  OpenRequest request;
  request.refusal = LegacyFormatMessage(named, "tested");
  request.progress = &reporter;
  auto container = OpenCommandContainer(console, arguments, request, &status);
  if (!container) return status;
  const ContainerName& name = container->name;
  // Named files must exist, as for decrypt: the engine would pass over the others.
  Selection selection;
  // With no indices the default Selection goes to Test; the directory is read only to bound the
  // indices that were given.
  if (!arguments.indices.empty()) {
    auto directory = ReadDirectory(console, *container, &status);
    if (!directory) return status;
    auto checked = CheckIndices(console, name, arguments.indices, directory->size());
    // An empty result from CheckIndices ends the command with failure before anything is tested.
    if (!checked) return kExitFailure;
    selection = Selection::Only(std::move(*checked));
  }

  TestReport report;
  Result result = container->Unlock();
  if (result.ok()) {
    // The guard lives only while Test runs, so a Ctrl-C during unlocking or printing is not turned
    // into a cancel request by it.
    CancelOnSignal cancelOnSignal;
    result = container->handle->Test(selection, &report);
  }
  // The progress line is finished before any message or listing is written, so the two never share
  // a line.
  reporter.Finish();
  switch (result.kind()) {
    case ResultKind::kOk:
      break;
    case ResultKind::kWrongPassword:
      return WrongPasswordExit(console, name);
    case ResultKind::kCancelled:
      PrintError(console, "cancelled");
      return CancelledExitStatus();
    case ResultKind::kDamaged:
      PrintError(console, Quoted(name.utf8) + " is damaged: its directory or an entry is cut off, changed, missing "
                                              "or out of place");
      return kExitFailure;
    default:
      PrintError(console, "testing failed: " + ResultText(result));
      return kExitFailure;
  }

  std::size_t damaged = 0;
  std::size_t unchecked = 0;
  for (const TestedEntry& entry : report.entries) {
    const char* state = "ok";
    if (entry.state == EntryState::kDamaged) {
      state = "DAMAGED";
      ++damaged;
    } else if (entry.state == EntryState::kNotCheckable) {
      state = "not checked";
      ++unchecked;
    }
    // The index is right-aligned in five columns and the state padded to eleven, which "not
    // checked" fills exactly, e.g. "    3  DAMAGED      a.txt".
    std::fprintf(console.out, "%5d  %-11s  %s\n", entry.index, state, TerminalSafe(entry.name.utf8()).c_str());
  }
  // Standard output is flushed before the notes go to standard error, so on a shared terminal the
  // listing comes first.
  std::fflush(console.out);
  if (unchecked > 0) {
    PrintError(console, "note: " + std::to_string(unchecked) +
                            " stored (not compressed) files of this classic container cannot be checked: the format "
                            "carries nothing to check them by; only the password and the structure were");
  }
  // Any damaged entry makes the exit a failure, after the full listing and the unchecked note have
  // been printed.
  if (damaged > 0) {
    PrintError(console, std::to_string(damaged) + " of " + std::to_string(report.entries.size()) + " files in " +
                            Quoted(name.utf8) + " are damaged");
    return kExitFailure;
  }
  // Unchecked entries still allow success: with 10 entries of which 2 are unchecked the summary
  // reads "8 of 10 files checked and whole".
  PrintSummary(console, arguments.quiet,
            Quoted(name.utf8) + ": " + std::to_string(report.entries.size() - unchecked) + " of " +
                std::to_string(report.entries.size()) + " files checked and whole" +
                (report.sealed ? " (every byte authenticated)" : ""));
  return kExitSuccess;
}

}  // namespace tvx::cli
