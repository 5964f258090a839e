/*
 * Opens and reads the container a command names, turning each engine failure into a printed
 * message and an exit status. OpenCommandContainer converts the name and examines the container
 * through the console's file system. Then it applies the request's refusal and `examined`
 * callback, and only after those asks for a password capped at the format's limit. ReadDirectory
 * and the change helpers work on the CommandContainer it returns. Unlock caches a success, so the
 * password is checked once per run. ContainerConsole swaps in a standard-input file system for the
 * operand "-", and its copy is deleted because console_.fs then points into its own input_.
 */
#include "cli/container_access.h"

#include <unistd.h>

#include "cli/cancel_on_signal.h"
#include "cli/exit_status.h"
#include "cli/result_text.h"
#include "cli/text.h"
#include "engine/selection.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"

namespace tvx::cli {

Result CommandContainer::Unlock() {
  // Only success is remembered: after a failure the next call asks the handle again.
  if (unlocked) return Result::Ok();
  Result result = handle->Unlock(password);
  unlocked = result.ok();
  return result;
}

ContainerConsole::ContainerConsole(const Console& console, const Arguments& arguments,
                                   platform::StandardInputFileSystem::Mode mode, const std::string& spoolFolder)
    : console_(console) {
  // For any other operand the copy keeps the given file system.
  if (arguments.container != kStandardStream) return;
  input_.emplace(*console.fs, platform::kStandardInputPath, STDIN_FILENO, mode, spoolFolder);
  // Points into this object, so the object must outlive every use of get().
  console_.fs = &*input_;
}

std::optional<std::string> NarrowPath(Console& console, const std::string& utf8) {
  auto narrow = platform::Utf8ToNarrow(utf8);
  if (!narrow) PrintError(console, "the name " + Quoted(utf8) + " is not valid UTF-8 text");
  return narrow;
}

std::optional<CommandContainer> OpenCommandContainer(Console& console, const Arguments& arguments,
                                                     const OpenRequest& request, int* status) {
  *status = kExitFailure;
  // Standard input needs no conversion: its fixed path stands for it.
  auto narrow = arguments.container == kStandardStream ? std::optional<std::string>(platform::kStandardInputPath)
                                                       : NarrowPath(console, arguments.container);
  if (!narrow) return std::nullopt;
  CommandContainer opened;
  opened.name = {arguments.container, std::move(*narrow)};
  // A request without a progress sink reports to NoProgress.
  const Result examined =
      ExamineContainer(OperationContext(*console.fs, SignalCancelToken(), request.progress ? *request.progress : NoProgress()),
                       opened.name.narrow, request.options, &opened.handle);
  switch (examined.kind()) {
    case ResultKind::kOk:
      break;
    case ResultKind::kNotContainer:
      PrintError(console, Quoted(opened.name.utf8) + " is not a TVXEncode container");
      return std::nullopt;
    case ResultKind::kInUse:
      PrintError(console, "the container " + Quoted(opened.name.utf8) + " is in use by another program; it is unchanged");
      return std::nullopt;
    default:
      PrintError(console, "cannot open " + Quoted(opened.name.utf8) + ": " + platform::ErrorText(examined.reason()));
      return std::nullopt;
  }
  const ContainerTraits& traits = opened.handle->traits();
  // Containers that cannot be listed can only be decrypted whole; they pass when the refusal is
  // empty, as decrypt's request leaves it.
  if (!traits.listable && !request.refusal.empty()) {
    PrintError(console, request.refusal);
    return std::nullopt;
  }
  if (request.examined && !request.examined(traits)) return std::nullopt;
  // Capped at the format's own limit rather than the default kMaxPasswordCharacters.
  auto password = GetPassword(console, arguments, /*confirm=*/false, status, traits.maxPasswordCharacters);
  if (!password) return std::nullopt;
  opened.password = std::move(*password);
  return opened;
}

OpenRequest ChangeRequest(const ContainerName& named, ProgressSink& progress) {
  OpenRequest request;
  request.refusal = LegacyFormatMessage(named, "changed");
  request.options.access = OpenOptions::Access::kChange;
  request.progress = &progress;
  return request;
}

std::optional<Password> GetPassword(Console& console, const Arguments& arguments, bool confirm, int* status,
                                    std::size_t maxCharacters) {
  PasswordSources sources;
  sources.maxCharacters = maxCharacters;
  sources.file = arguments.passwordFile;
  // The console's own copy, wiped when tvx ends: one more would be left in memory.
  if (console.environmentPassword) sources.environment = &*console.environmentPassword;
  sources.prompt = console.prompt;
  PasswordResult result = ObtainPassword(sources, confirm);
  if (!result.password) {
    PrintError(console, result.error);
    *status = result.exitStatus;
    return std::nullopt;
  }
  return std::move(result.password);
}

std::optional<Directory> ReadDirectory(Console& console, CommandContainer& container, int* status) {
  Directory directory;
  // List runs only after a successful unlock; an earlier unlock of the same container is not
  // repeated.
  Result result = container.Unlock();
  if (result.ok()) result = container.handle->List(&directory);
  if (result.ok()) return directory;
  *status = ExitStatusFor(result);
  switch (result.kind()) {
    case ResultKind::kWrongPassword:
      WrongPasswordExit(console, container.name);
      break;
    case ResultKind::kLegacyFormat:
      PrintError(console, LegacyFormatMessage(container.name, "listed"));
      break;
    case ResultKind::kUnsupported:
    case ResultKind::kDevelopmentLayout:
      PrintError(console, ResultText(result));
      break;
    default:
      PrintError(console, Quoted(container.name.utf8) + " is damaged or cannot be read");
  }
  return std::nullopt;
}

std::optional<std::vector<std::int32_t>> CheckIndices(Console& console, const ContainerName& container,
                                                      const std::vector<std::int32_t>& indices,
                                                      std::size_t count) {
  // Sorted, so a negative index is reported before a too-large one. Example: indices {3, 1, 3}
  // with count 3 become {1, 3}, and 3 fails with "has no file 3 (its files are numbered 0 to 2)".
  std::vector<std::int32_t> unique = SortedUnique(indices);
  for (std::int32_t index : unique) {
    if (index >= 0 && static_cast<std::size_t>(index) < count) continue;
    // The zero case avoids count - 1 wrapping around as a size_t.
    const std::string range = count == 0 ? "it holds no files"
                                         : "its files are numbered 0 to " + std::to_string(count - 1);
    PrintError(console, Quoted(container.utf8) + " has no file " + std::to_string(index) + " (" + range + ")");
    return std::nullopt;
  }
  return unique;
}

std::string LegacyFormatMessage(const ContainerName& container, const char* action) {
  return Quoted(container.utf8) + " was made by TVXEncode 2.x; such containers cannot be " + action +
         " by this version of tvx";
}

int WrongPasswordExit(Console& console, const ContainerName& container) {
  PrintError(console, "wrong password for " + Quoted(container.utf8));
  return kExitWrongPassword;
}

int ChangeFailedExit(Console& console, const ContainerName& container, const Result& result, const char* doing) {
  switch (result.kind()) {
    case ResultKind::kWrongPassword:
      return WrongPasswordExit(console, container);
    case ResultKind::kLegacyFormat:
      PrintError(console, LegacyFormatMessage(container, "changed"));
      return kExitFailure;
    case ResultKind::kCancelled:
      PrintError(console, "cancelled; " + Quoted(container.utf8) + " is unchanged");
      // Cancellation has an exit status of its own, not kExitFailure.
      return CancelledExitStatus();
    case ResultKind::kInUse:
      PrintError(console, "the container " + Quoted(container.utf8) + " is in use by another program; it is unchanged");
      return kExitFailure;
    case ResultKind::kWriteProtected:
      PrintError(console, ResultText(result));
      return kExitFailure;
    default:
      PrintError(console, std::string(doing) + " " + Quoted(container.utf8) + " failed (" + ResultText(result) +
                              "); the container is unchanged");
      return kExitFailure;
  }
}

int ExitStatusFor(const Result& result) {
  // Gives kExitSuccess for a successful result, so callers may pass any result.
  if (result.ok()) return kExitSuccess;
  return result.kind() == ResultKind::kWrongPassword ? kExitWrongPassword : kExitFailure;
}

}  // namespace tvx::cli
