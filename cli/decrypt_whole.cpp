// Containers decrypted whole (the 2.x format): always every file into the folder, with the
// folders their names hold; --ask asks before an existing file is replaced.
#include "cli/cancel_on_signal.h"
#include "cli/container_access.h"
#include "cli/counted_text.h"
#include "cli/decrypt_request.h"
#include "cli/exit_status.h"
#include "cli/existing_outputs.h"
#include "cli/overwrite_question.h"
#include "cli/progress_reporter.h"
#include "cli/result_text.h"
#include "cli/terminal.h"
#include "cli/text.h"
#include "platform/path.h"

namespace tvx::cli {

int DecryptWhole(DecryptRequest& request, Console& console) {
  const Arguments& arguments = *request.arguments;
  const ContainerName& name = request.container.name;
  Container& container = *request.container.handle;
  if (!request.selection.empty()) {
    PrintError(console, "note: " + Quoted(name.utf8) +
                            " has the older 2.x format, which is always decrypted whole; the INDEXes are ignored");
  }
  if (Result unlocked = request.container.Unlock(); !unlocked.ok()) {
    PrintError(console, Quoted(name.utf8) + " is damaged or cannot be read");
    return kExitFailure;
  }

  // Without --force or --ask, files in the way are refused before anything is written.
  if (!arguments.force && !arguments.ask) {
    OutputPlan plan;
    if (container.PlanOutputs(Selection::All(), request.folder.narrow, &plan).ok()) {
      std::vector<std::string> paths;
      for (const PlannedOutput& planned : plan) paths.push_back(planned.path);
      if (auto existing = ExistingFiles(console, paths); !existing.empty()) return RefuseExisting(console, existing);
    }
  }

  ProgressReporter& reporter = *request.reporter;
  DecryptTarget target;
  target.overwrite = arguments.ask ? OverwriteMode::kAsk : OverwriteMode::kAll;
  target.ask = [&reporter](const std::string& path) {
    reporter.Finish();  // the question starts on a clean line
    return AskOverwriteOnTerminal(path);
  };
  DecryptReport report;
  const Result result = RunDecryption(request, std::move(target), &report);

  switch (result.kind()) {
    case ResultKind::kOk:
      break;
    case ResultKind::kWrongPassword:
      return WrongPasswordExit(console, name);
    case ResultKind::kCancelled:
      PrintError(console, "cancelled; the file being written was removed");
      return CancelledExitStatus();
    case ResultKind::kCannotRead:
      PrintError(console, ResultText(result));
      return kExitFailure;
    case ResultKind::kDamaged:
      // A container cut off inside its data: what came before the cut has been restored.
      if (!report.notWritten.empty()) {
        PrintError(console, Quoted(name.utf8) + " is cut off or damaged; the files before the damage were restored");
        break;
      }
      [[fallthrough]];
    default:
      PrintError(console, Quoted(name.utf8) + " is damaged or cannot be read");
      return kExitFailure;
  }
  if (report.notWritten.empty()) {
    PrintSummary(console, arguments.quiet,
              "decrypted " + Files(static_cast<std::size_t>(report.written)) + " into " + Quoted(request.folder.utf8));
    return kExitSuccess;
  }
  PrintError(console, "these files could not be created (a name outside the folder, a file that cannot be written, "
                      "or data cut off):");
  for (const DecryptReport::NotWritten& entry : report.notWritten) {
    std::fprintf(console.err, "%s\n", TerminalSafe(DisplayText(entry.path)).c_str());
  }
  PrintError(console, "解密失败 (decryption failed for " + Files(report.notWritten.size()) + ")");
  return kExitFailure;
}

}  // namespace tvx::cli
