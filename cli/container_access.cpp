#include "cli/container_access.h"

#include <unistd.h>

#include "cli/cancel_on_signal.h"
#include "cli/exit_status.h"
#include "cli/text.h"
#include "engine/classic/format.h"
#include "engine/entry_selection.h"
#include "engine/sealed/format.h"
#include "engine/sealed/reader.h"
#include "cli/result_text.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"

namespace tvx::cli {
namespace {

// Checks that the file exists, can be read and starts with a container marker; prints why not.
std::optional<ContainerKind> ExamineContainer(Console& console, const ContainerName& container) {
  platform::Error error = platform::Error::kOk;
  auto file = console.fs->OpenForRead(container.narrow, &error);
  if (!file) {
    PrintError(console, "cannot open " + Quoted(container.utf8) + ": " + platform::ErrorText(error));
    return std::nullopt;
  }
  if (IsSealedContainer(*console.fs, container.narrow)) return ContainerKind::kSealed;
  switch (ClassifyMarker(*file)) {
    case MarkerKind::kCurrent: return ContainerKind::kCurrent;
    case MarkerKind::kLegacy: return ContainerKind::kOlder;
    case MarkerKind::kUnreadable:
    case MarkerKind::kNotContainer: break;
  }
  PrintError(console, Quoted(container.utf8) + " is not a TVXEncode container");
  return std::nullopt;
}

}  // namespace

ContainerConsole::ContainerConsole(const Console& console, const Arguments& arguments,
                                   platform::StandardInputFileSystem::Mode mode, const std::string& spoolFolder)
    : console_(console) {
  if (arguments.container != kStandardStream) return;
  input_.emplace(*console.fs, platform::kStandardInputPath, STDIN_FILENO, mode, spoolFolder);
  console_.fs = &*input_;
}

std::optional<std::string> NarrowPath(Console& console, const std::string& utf8) {
  auto narrow = platform::Utf8ToNarrow(utf8);
  if (!narrow) PrintError(console, "the name " + Quoted(utf8) + " is not valid UTF-8 text");
  return narrow;
}

std::optional<CommandContainer> OpenCommandContainer(Console& console, const Arguments& arguments,
                                                     const std::string& olderRefusal, int* status) {
  *status = kExitFailure;
  auto narrow = arguments.container == kStandardStream ? std::optional<std::string>(platform::kStandardInputPath)
                                                       : NarrowPath(console, arguments.container);
  if (!narrow) return std::nullopt;
  CommandContainer opened;
  opened.name = {arguments.container, std::move(*narrow)};
  auto kind = ExamineContainer(console, opened.name);
  if (!kind) return std::nullopt;
  opened.kind = *kind;
  if (opened.kind == ContainerKind::kOlder && !olderRefusal.empty()) {
    PrintError(console, olderRefusal);
    return std::nullopt;
  }
  auto password = GetPassword(console, arguments, /*confirm=*/false, status,
                              opened.kind == ContainerKind::kSealed ? kMaxSealedPasswordCharacters
                                                                    : kMaxPasswordCharacters);
  if (!password) return std::nullopt;
  opened.password = std::move(*password);
  return opened;
}

std::optional<std::string> GetPassword(Console& console, const Arguments& arguments, bool confirm, int* status,
                                       std::size_t maxCharacters) {
  PasswordSources sources;
  sources.maxCharacters = maxCharacters;
  sources.file = arguments.passwordFile;
  sources.environment = console.environmentPassword;
  sources.prompt = console.prompt;
  PasswordResult result = ObtainPassword(sources, confirm);
  if (!result.narrow) {
    PrintError(console, result.error);
    *status = result.exitStatus;
    return std::nullopt;
  }
  std::optional<std::string> password = std::move(result.narrow);
  // A moved-from short string keeps its bytes.
  platform::WipeString(*result.narrow);
  return password;
}

std::optional<Directory> ReadDirectory(Console& console, const CommandContainer& container, int* status) {
  Directory directory;
  const Result result = ListContainer(OperationContext(*console.fs, SignalCancelToken()), container.name.narrow,
                                      container.password, &directory);
  if (result.ok()) return directory;
  *status = ExitStatusFor(result);
  switch (result.kind()) {
    case ResultKind::kWrongPassword:
      WrongPasswordExit(console, container.name);
      break;
    case ResultKind::kOlderFormat:
      PrintError(console, OlderFormatMessage(container.name, "listed"));
      break;
    case ResultKind::kUnsupported:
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
  std::vector<std::int32_t> unique = SortedUnique(indices);
  for (std::int32_t index : unique) {
    if (index >= 0 && static_cast<std::size_t>(index) < count) continue;
    const std::string range = count == 0 ? "it holds no files"
                                         : "its files are numbered 0 to " + std::to_string(count - 1);
    PrintError(console, Quoted(container.utf8) + " has no file " + std::to_string(index) + " (" + range + ")");
    return std::nullopt;
  }
  return unique;
}

std::string OlderFormatMessage(const ContainerName& container, const char* action) {
  return Quoted(container.utf8) + " was made by TVXEncode 2.x; such containers cannot be " + action +
         " by this version of tvx";
}

int WrongPasswordExit(Console& console, const ContainerName& container) {
  PrintError(console, "wrong password for " + Quoted(container.utf8));
  return kExitWrongPassword;
}

int ExitStatusFor(const Result& result) {
  if (result.ok()) return kExitSuccess;
  return result.kind() == ResultKind::kWrongPassword ? kExitWrongPassword : kExitFailure;
}

}  // namespace tvx::cli
