// tvx decrypt: restores all or chosen files of a container into a folder.
#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/decrypt_request.h"
#include "cli/exit_status.h"
#include "cli/progress_reporter.h"
#include "cli/text.h"
#include "engine/decrypt_container.h"
#include "platform/file_system.h"

namespace tvx::cli {
namespace {

constexpr char kCurrentFolder[] = ".";

std::string Files(std::int32_t count) { return std::to_string(count) + (count == 1 ? " file" : " files"); }

int DecryptCurrentFormat(DecryptRequest& request, Console& console) {
  int status = kExitFailure;
  if (!request.selection.empty()) {
    // Named files must exist: the engine would pass over the others without a word.
    auto directory = ReadDirectory(console, request.container, request.password, &status);
    if (!directory) return status;
    auto selection = CheckIndices(console, request.container, request.selection, directory->names.size());
    if (!selection) return kExitFailure;
    request.selection = std::move(*selection);
  }

  ProgressReporter reporter(console.err, console.terminal && !request.arguments->quiet);
  const std::int32_t result = DecryptContainer(request.container.narrow, request.folder.narrow, request.password,
                                               request.selection, &reporter);
  reporter.Finish();
  if (result >= 0) {
    PrintNote(console, request.arguments->quiet,
              "decrypted " + Files(result) + " into " + Quoted(request.folder.utf8));
    return kExitSuccess;
  }
  switch (result) {
    case -3:
      PrintError(console, "wrong password for " + Quoted(request.container.utf8));
      return kExitWrongPassword;
    case -2:
      return DecryptOlderFormat(request, console);
    default:
      if (reporter.lastWritten().empty()) {
        PrintError(console, Quoted(request.container.utf8) + " is damaged or cannot be read");
      } else {
        PrintError(console, "decryption failed; the last file written, " +
                                Quoted(DisplayText(reporter.lastWritten())) + ", may be incomplete");
      }
      return kExitFailure;
  }
}

}  // namespace

int RunDecrypt(const Arguments& arguments, Console& console) {
  DecryptRequest request;
  request.arguments = &arguments;
  request.selection = arguments.indices;
  auto container = NarrowPath(console, arguments.container);
  if (!container) return kExitFailure;
  request.container = {arguments.container, *container};
  request.folder.utf8 = arguments.folder.value_or(kCurrentFolder);
  auto folder = NarrowPath(console, request.folder.utf8);
  if (!folder) return kExitFailure;
  request.folder.narrow = *folder;
  if (!platform::IsDirectory(request.folder.narrow)) {
    PrintError(console, Quoted(request.folder.utf8) + " is not an existing folder");
    return kExitFailure;
  }

  int status = kExitFailure;
  auto kind = ExamineContainer(console, request.container, &status);
  if (!kind) return status;
  auto password = GetPassword(console, arguments, /*confirm=*/false, &status);
  if (!password) return status;
  request.password = std::move(*password);

  if (*kind == ContainerKind::kOlder) return DecryptOlderFormat(request, console);
  return DecryptCurrentFormat(request, console);
}

}  // namespace tvx::cli
