// tvx decrypt: restores all or chosen files of a container into a folder.
#include "cli/cancel_on_signal.h"
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/decrypt_request.h"
#include "cli/exit_status.h"
#include "cli/progress_reporter.h"
#include "cli/result_text.h"
#include "cli/text.h"
#include "engine/decrypt_container.h"
#include "platform/file_system.h"

namespace tvx::cli {
namespace {

constexpr char kCurrentFolder[] = ".";

std::string Files(std::int32_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

int DecryptCurrentFormat(DecryptRequest& request, Console& console) {
  const ContainerName& name = request.container.name;
  int status = kExitFailure;
  if (!request.selection.empty()) {
    // Named files must exist: the engine would pass over the others without a word.
    auto directory = ReadDirectory(console, request.container, &status);
    if (!directory) return status;
    auto selection = CheckIndices(console, name, request.selection, directory->size());
    if (!selection) return kExitFailure;
    request.selection = std::move(*selection);
  }

  ProgressReporter reporter(console.err, console.terminal && !request.arguments->quiet);
  std::int32_t written = 0;
  Result result;
  {
    CancelOnSignal cancelOnSignal;
    result = DecryptContainer(OperationContext(*console.fs, &reporter), name.narrow,
                              request.folder.narrow, request.container.password, request.selection, &written);
  }
  reporter.Finish();
  switch (result.kind()) {
    case ResultKind::kOk:
      PrintNote(console, request.arguments->quiet,
                "decrypted " + Files(written) + " into " + Quoted(request.folder.utf8));
      return kExitSuccess;
    case ResultKind::kWrongPassword:
      PrintError(console, "wrong password for " + Quoted(name.utf8));
      return kExitWrongPassword;
    case ResultKind::kOlderFormat:
      return DecryptOlderFormat(request, console);
    case ResultKind::kCancelled:
      PrintError(console, "cancelled; the file being written was removed");
      return kExitFailure;
    case ResultKind::kDamaged:
    case ResultKind::kCannotRead:
    case ResultKind::kNotContainer:
      if (reporter.lastWritten().empty()) {
        PrintError(console, Quoted(name.utf8) + " is damaged or cannot be read");
      } else {
        PrintError(console, "decryption failed; the last file written, " +
                                Quoted(DisplayText(reporter.lastWritten())) + ", may be incomplete");
      }
      return kExitFailure;
    default:
      PrintError(console, "decryption failed: " + ResultText(result));
      return kExitFailure;
  }
}

}  // namespace

int RunDecrypt(const Arguments& arguments, Console& console) {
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

  int status = kExitFailure;
  // Both formats are decrypted here: an older container is not refused.
  auto container = OpenCommandContainer(console, arguments, /*olderRefusal=*/"", &status);
  if (!container) return status;
  request.container = std::move(*container);

  if (request.container.kind == ContainerKind::kOlder) return DecryptOlderFormat(request, console);
  return DecryptCurrentFormat(request, console);
}

}  // namespace tvx::cli
