// Containers of the older 2.x format: always decoded whole into the folder, with the folders their
// names hold; --ask asks before an existing file is replaced.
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
#include "engine/legacy/decoder.h"
#include "platform/path.h"

namespace tvx::cli {
namespace {

// Hands the decoder's entry names to the progress bar as output paths, and counts them.
class LegacyProgress final : public NotificationTarget {
 public:
  LegacyProgress(ProgressReporter& reporter, std::string folder) : reporter_(reporter), folder_(std::move(folder)) {}

  void Post(std::int32_t code, std::int64_t value) override { reporter_.Post(code, value); }
  void PostText(std::int32_t code, std::string text) override {
    if (code != JN_LEGACY_WRITING) return reporter_.PostText(code, std::move(text));
    ++announced_;
    reporter_.PostText(JN_WRITING, platform::JoinPath(folder_, text));
  }
  std::size_t announced() const { return announced_; }

 private:
  ProgressReporter& reporter_;
  std::string folder_;
  std::size_t announced_ = 0;
};

}  // namespace

int DecryptOlderFormat(const DecryptRequest& request, Console& console) {
  const Arguments& arguments = *request.arguments;
  const ContainerName& name = request.container.name;
  if (!request.selection.empty()) {
    PrintError(console, "note: " + Quoted(name.utf8) +
                            " has the older 2.x format, which is always decrypted whole; the INDEXes are ignored");
  }

  // Without --force or --ask, files in the way are refused before anything is written.
  if (!arguments.force && !arguments.ask) {
    std::vector<std::string> paths;
    const Result listed = ListLegacyOutputs(OperationContext(*console.fs), name.narrow, request.folder.narrow,
                                            request.container.password, &paths);
    if (listed.ok()) {
      if (auto existing = ExistingFiles(console, paths); !existing.empty()) return RefuseExisting(console, existing);
    }
  }

  ProgressReporter reporter(console.err, console.terminal && !arguments.quiet);
  LegacyProgress progress(reporter, request.folder.narrow);
  OverwriteMode mode = arguments.ask ? OverwriteMode::kAsk : OverwriteMode::kAll;
  auto ask = [&reporter](const std::string& path) {
    reporter.Finish();  // the question starts on a clean line
    return AskOverwriteOnTerminal(path);
  };
  std::vector<std::string> notCreated;
  Result result;
  {
    CancelOnSignal cancelOnSignal;
    result = DecodeLegacyContainer(OperationContext(*console.fs, &progress),
                                   name.narrow, request.folder.narrow, request.container.password, mode, ask,
                                   &notCreated);
  }
  reporter.Finish();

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
      if (!notCreated.empty()) {
        PrintError(console, Quoted(name.utf8) + " is cut off or damaged; the files before the damage were restored");
        break;
      }
      [[fallthrough]];
    default:
      PrintError(console, Quoted(name.utf8) + " is damaged or cannot be read");
      return kExitFailure;
  }
  if (notCreated.empty()) {
    PrintNote(console, arguments.quiet,
              "decrypted " + Files(progress.announced()) + " into " + Quoted(request.folder.utf8));
    return kExitSuccess;
  }
  PrintError(console, "these files could not be created (a name outside the folder, a file that cannot be written, "
                      "or data cut off):");
  for (const std::string& line : notCreated) std::fprintf(console.err, "%s\n", DisplayText(line).c_str());
  PrintError(console, "解密失败 (decryption failed for " + Files(notCreated.size()) + ")");
  return kExitFailure;
}

}  // namespace tvx::cli
