// tvx decrypt: restores all or chosen files of a container into a folder.
#include "cli/cancel_on_signal.h"
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/counted_text.h"
#include "cli/decrypt_request.h"
#include "cli/exit_status.h"
#include "cli/existing_outputs.h"
#include "cli/progress_reporter.h"
#include "cli/restore_renamed.h"
#include "cli/result_text.h"
#include "cli/terminal.h"
#include "cli/text.h"
#include "platform/file_system.h"

namespace tvx::cli {
namespace {

constexpr char kCurrentFolder[] = ".";

// What a run restored, its files apart from its folders.
std::string Restored(const DecryptReport& report) {
  return FilesAndFolders(static_cast<std::size_t>(report.written - report.folders), static_cast<std::size_t>(report.folders));
}

// The closing lines of a decryption that ran to its end: entries written under other names, and
// those that could not be written, with why. Returns the exit status.
int ReportDecrypted(Console& console, const Arguments& arguments, const ContainerName& folder,
                    const DecryptReport& report) {
  for (const DecryptReport::Renamed& renamed : report.renamed) {
    const char* why = renamed.change == NameChange::kShortened ? "its name is too long for the file system"
                                                               : "another file of this run has its name";
    PrintError(console, "note: " + Quoted(renamed.storedName.utf8()) + " was written as " +
                            Quoted(DisplayText(renamed.path)) + " (" + why + ")");
  }
  if (report.notWritten.empty()) {
    PrintSummary(console, arguments.quiet,
              "decrypted " + Restored(report) + " into " + Quoted(folder.utf8));
    return kExitSuccess;
  }
  for (const DecryptReport::NotWritten& entry : report.notWritten) {
    const std::string why = entry.why.kind() == ResultKind::kDamaged ? std::string("its compressed data is damaged")
                                                                      : ResultText(entry.why);
    PrintError(console, "not restored: " + Quoted(DisplayText(entry.path)) + ": " + why);
  }
  PrintError(console, "decrypted " + Restored(report) + " into " + Quoted(folder.utf8) +
                          "; " + Files(report.notWritten.size()) + " could not be written");
  return kExitFailure;
}

// A container that can be listed: the chosen files, with the files in their way settled first.
int DecryptSelected(DecryptRequest& request, Console& console) {
  const ContainerName& name = request.container.name;
  Container& container = *request.container.handle;
  int status = kExitFailure;
  auto directory = ReadDirectory(console, request.container, &status);
  if (!directory) return status;
  if (!request.selection.empty()) {
    // Named files must exist: the engine would pass over the others without a word.
    auto selection = CheckIndices(console, name, request.selection, directory->size());
    if (!selection) return kExitFailure;
    request.selection = std::move(*selection);
  }
  // Files in the way are settled before anything is written.
  std::vector<PlannedOutput> renamed;
  auto settled = SettleExistingOutputs(console, *request.arguments, request.folder.narrow, container,
                                       directory->size(), request.selection, &status, &renamed);
  if (!settled) return status;
  // When every entry left goes under another name, the first run has nothing to do (and an empty
  // selection would mean every entry).
  const bool onlyRenamed = settled->empty() && !renamed.empty();
  if (settled->empty() && !directory->empty() && !onlyRenamed) {
    PrintSummary(console, request.arguments->quiet, "no file restored: every one was kept as it was");
    return kExitSuccess;
  }
  request.selection = std::move(*settled);

  DecryptTarget target;
  target.selection = Selection::AllIfEmpty(request.selection);
  DecryptReport report;
  Result result = onlyRenamed ? Result::Ok() : RunDecryption(request, std::move(target), &report);
  if (result.ok() && !renamed.empty()) result = RestoreUnderFreeNames(console, request, *directory, renamed, &report);
  switch (result.kind()) {
    case ResultKind::kOk:
      return ReportDecrypted(console, *request.arguments, request.folder, report);
    case ResultKind::kWrongPassword:
      return WrongPasswordExit(console, name);
    case ResultKind::kCancelled:
      PrintError(console, "cancelled; the file being written was removed");
      return CancelledExitStatus();
    case ResultKind::kDamaged:
    case ResultKind::kNotContainer:
      PrintError(console, Quoted(name.utf8) + " is damaged or cannot be read; no part of the file being written "
                                              "was kept");
      return kExitFailure;
    default:
      PrintError(console, "decryption failed: " + ResultText(result));
      return kExitFailure;
  }
}

}  // namespace

Result RunDecryption(DecryptRequest& request, DecryptTarget target, DecryptReport* report) {
  target.folder = request.folder.narrow;
  Result result;
  {
    CancelOnSignal cancelOnSignal;
    result = request.container.handle->Decrypt(target, report);
  }
  request.reporter->Finish();
  return result;
}

int RunDecrypt(const Arguments& arguments, Console& console) {
  if (arguments.toStdout) return DecryptToStandardOutput(arguments, console);
  if (arguments.ask && arguments.force) {
    PrintError(console, "--ask and --force exclude each other");
    return kExitUsage;
  }
  if (arguments.ask && !TerminalPrompt::Available()) {
    PrintError(console, "--ask needs a terminal to ask on");
    return kExitUsage;
  }
  DecryptRequest request;
  request.arguments = &arguments;
  request.selection = arguments.indices;
  request.folder.utf8 = arguments.folder.value_or(kCurrentFolder);
  auto folder = NarrowPath(console, request.folder.utf8);
  if (!folder) return kExitFailure;
  request.folder.narrow = *folder;
  if (!platform::IsDirectory(*console.fs, request.folder.narrow)) {
    PrintError(console, Quoted(request.folder.utf8) + " is not an existing folder");
    return kExitFailure;
  }

  // Files in the way are settled from the directory before anything is written, which reads the
  // container twice: from a pipe it is kept, still encrypted, in an unnamed file in the folder.
  ContainerConsole input(console, arguments, platform::StandardInputFileSystem::Mode::kSpooled, request.folder.narrow);
  ProgressReporter reporter(console.err, console.terminal && !arguments.quiet);
  request.reporter = &reporter;
  int status = kExitFailure;
  // Every container is decrypted here: one decrypted whole is not refused.
  OpenRequest open;
  open.progress = &reporter;
  auto container = OpenCommandContainer(input.get(), arguments, open, &status);
  if (!container) return status;
  request.container = std::move(*container);

  if (!request.container.handle->traits().listable) return DecryptWhole(request, input.get());
  return DecryptSelected(request, input.get());
}

}  // namespace tvx::cli
