#include "cli/container_access.h"

#include <algorithm>

#include "cli/exit_status.h"
#include "cli/text.h"
#include "engine/container_format.h"
#include "engine/list_container.h"
#include "platform/file_system.h"
#include "platform/narrow_text.h"

namespace tvx::cli {

std::optional<std::string> NarrowPath(Console& console, const std::string& utf8) {
  auto narrow = platform::Utf8ToNarrow(utf8);
  if (!narrow) PrintError(console, "the name " + Quoted(utf8) + " is not valid UTF-8 text");
  return narrow;
}

std::optional<ContainerKind> ExamineContainer(Console& console, const ContainerName& container, int* status) {
  *status = kExitFailure;
  platform::Error error = platform::Error::kOk;
  auto file = platform::Fs().OpenForRead(container.narrow, &error);
  if (!file) {
    PrintError(console, "cannot open " + Quoted(container.utf8) + ": " + platform::ErrorText(error));
    return std::nullopt;
  }
  switch (ClassifyMarker(*file)) {
    case MarkerKind::kCurrent: return ContainerKind::kCurrent;
    case MarkerKind::kLegacy: return ContainerKind::kOlder;
    case MarkerKind::kUnreadable:
    case MarkerKind::kNotContainer: break;
  }
  PrintError(console, Quoted(container.utf8) + " is not a TVXEncode container");
  return std::nullopt;
}

std::optional<std::string> GetPassword(Console& console, const Arguments& arguments, bool confirm, int* status) {
  PasswordSources sources;
  sources.file = arguments.passwordFile;
  sources.environment = console.environmentPassword;
  sources.prompt = console.prompt;
  PasswordResult result = ObtainPassword(sources, confirm);
  if (!result.narrow) {
    PrintError(console, result.error);
    *status = result.exitStatus;
  }
  return result.narrow;
}

std::optional<Directory> ReadDirectory(Console& console, const ContainerName& container,
                                       const std::string& password, int* status) {
  Directory directory;
  const std::int32_t result = ListContainer(container.narrow, password, directory.names, directory.paths,
                                            directory.sizes, directory.timeStamps);
  if (result >= 0) return directory;
  switch (result) {
    case -3:
      *status = kExitWrongPassword;
      PrintError(console, "wrong password for " + Quoted(container.utf8));
      break;
    case -2:
      *status = kExitFailure;
      PrintError(console, OlderFormatMessage(container, "listed"));
      break;
    default:
      *status = kExitFailure;
      PrintError(console, Quoted(container.utf8) + " is damaged or cannot be read");
  }
  return std::nullopt;
}

std::optional<std::vector<std::int32_t>> CheckIndices(Console& console, const ContainerName& container,
                                                      const std::vector<std::int32_t>& indices,
                                                      std::size_t count) {
  std::vector<std::int32_t> unique(indices);
  std::sort(unique.begin(), unique.end());
  unique.erase(std::unique(unique.begin(), unique.end()), unique.end());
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

}  // namespace tvx::cli
