#include <cstdio>

#include "cli/commands.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"

namespace tvx::cli {

int RunTvx(const std::vector<std::string>& args, Console& console) {
  const ParseResult parsed = ParseArguments(args);
  const Arguments& arguments = parsed.arguments;
  if (!parsed.ok()) {
    PrintError(console, parsed.error);
    std::fputs(UsageText(), console.err);
    return kExitUsage;
  }
  if (arguments.help) {
    std::fputs(HelpText(arguments.command), console.out);
    return kExitSuccess;
  }
  switch (arguments.command) {
    case Command::kEncrypt: return RunEncrypt(arguments, console);
    case Command::kList: return RunList(arguments, console);
    case Command::kDecrypt: return RunDecrypt(arguments, console);
    case Command::kDelete: return RunDelete(arguments, console);
    case Command::kTest: return RunTest(arguments, console);
    case Command::kNone: break;
  }
  std::fprintf(console.out, "tvx %s\n", TVX_VERSION);
  return kExitSuccess;
}

}  // namespace tvx::cli
