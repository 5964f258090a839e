// tvx list: the container's directory, as a table or as JSON.
#include <algorithm>
#include <ctime>
#include <vector>

#include "cli/commands.h"
#include "cli/container_access.h"
#include "cli/exit_status.h"
#include "cli/text.h"

namespace tvx::cli {
namespace {

std::string LocalTime(std::int64_t seconds) {
  const std::time_t time = static_cast<std::time_t>(seconds);
  std::tm local{};
  char text[32] = "?";
  if (localtime_r(&time, &local)) std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &local);
  return text;
}

// Names are escaped (a stored name is outside input: it must not reach the terminal as control
// sequences) and the NAME column is as wide as its widest name in display columns, so that
// Chinese names keep PATH lined up.
void PrintTable(std::FILE* out, const Directory& directory) {
  std::vector<std::string> names;
  std::size_t nameWidth = DisplayWidth("NAME");
  for (const ListedEntry& entry : directory) {
    // A folder of a sealed container shows as its name and "/".
    names.push_back(EscapedForTerminal(entry.name.utf8()) + (entry.folder ? "/" : ""));
    nameWidth = std::max(nameWidth, DisplayWidth(names.back()));
  }
  std::fprintf(out, "%5s  %10s  %-19s  %s  %s\n", "INDEX", "SIZE", "TIME", PaddedToWidth("NAME", nameWidth).c_str(),
               "PATH");
  for (std::size_t i = 0; i < directory.size(); ++i) {
    const ListedEntry& entry = directory[i];
    std::fprintf(out, "%5zu  %10lld  %-19s  %s  %s\n", i, static_cast<long long>(entry.size),
                 LocalTime(entry.timeStamp).c_str(), PaddedToWidth(names[i], nameWidth).c_str(),
                 EscapedForTerminal(entry.path.utf8()).c_str());
  }
}

void PrintJson(std::FILE* out, const Directory& directory) {
  std::fputs("[", out);
  for (std::size_t i = 0; i < directory.size(); ++i) {
    const ListedEntry& entry = directory[i];
    std::fprintf(out, "%s\n  {\"index\": %zu, \"name\": %s, \"path\": %s, \"size\": %lld, \"time\": %lld%s}",
                 i == 0 ? "" : ",", i, JsonString(entry.name.utf8()).c_str(),
                 JsonString(entry.path.utf8()).c_str(), static_cast<long long>(entry.size),
                 static_cast<long long>(entry.timeStamp), entry.folder ? ", \"folder\": true" : "");
  }
  std::fputs(directory.empty() ? "]\n" : "\n]\n", out);
}

}  // namespace

int RunList(const Arguments& arguments, Console& given) {
  // A listing reads the container once from start to end, so a pipe needs no copy.
  ContainerConsole input(given, arguments, platform::StandardInputFileSystem::Mode::kForwardOnly);
  Console& console = input.get();
  int status = kExitFailure;
  OpenRequest request;
  // The desktop program's preview refuses a 2.x container with the same words.
  request.refusal = Quoted(arguments.container) +
                    ": 2.x版本加密的文件不支持预览！ (files encrypted by version 2.x cannot be listed; tvx decrypt "
                    "restores them)";
  request.options.bufferSize = kListingBuffer;
  auto container = OpenCommandContainer(console, arguments, request, &status);
  if (!container) return status;
  auto directory = ReadDirectory(console, *container, &status);
  if (!directory) return status;

  if (arguments.json) {
    std::FILE* out = RawOutput(console);
    PrintJson(out, *directory);
    return OutputWritten(console) ? kExitSuccess : kExitFailure;
  } else if (directory->empty()) {
    PrintSummary(console, arguments.quiet, Quoted(container->name.utf8) + " holds no files");
  } else {
    PrintTable(console.out, *directory);
  }
  return OutputWritten(console) ? kExitSuccess : kExitFailure;
}

}  // namespace tvx::cli
