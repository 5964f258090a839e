// Parses tvx's command line and hands it to the command it names, or answers it itself.
#include <cstdio>

#include "cli/commands.h"
#include "cli/completion_script.h"
#include "cli/exit_status.h"
#include "cli/help_text.h"
#include "cli/text.h"

namespace tvx::cli {

int RunTvx(const std::vector<std::string>& args, Console& console) {
  // A name the locale cannot spell (an old disk's "caf\xe9.txt" under UTF-8) would fail later
  // for a reason of its own: it is refused here, before anything is read or written.
  for (const std::string& arg : args) {
    if (IsValidUtf8(arg)) continue;
    PrintError(console, "the argument " + Quoted(EscapedForTerminal(arg)) +
                            " is not valid text in the locale's character set; rename the file, or run tvx in a "
                            "locale whose character set it is in");
    return kExitUsage;
  }
  const ParseResult parsed = ParseArguments(args);
  const Arguments& arguments = parsed.arguments;
  if (!parsed.ok()) {
    PrintError(console, parsed.error);
    std::fputs(UsageText(), console.err);
    return kExitUsage;
  }
  if (arguments.help) return WriteResults(console, HelpText(arguments.command));
  if (arguments.completion) return WriteResults(console, CompletionScript(*arguments.completion));
  if (arguments.absentIndex) {
    PrintError(console, Quoted(arguments.container) + " has no file " + *arguments.absentIndex +
                            " (no container holds that many)");
    return kExitFailure;
  }
  int status = kExitSuccess;
  switch (arguments.command) {
    case Command::kEncrypt: status = RunEncrypt(arguments, console); break;
    case Command::kList: status = RunList(arguments, console); break;
    case Command::kDecrypt: status = RunDecrypt(arguments, console); break;
    case Command::kDelete: status = RunDelete(arguments, console); break;
    case Command::kTest: status = RunTest(arguments, console); break;
    case Command::kAdd: status = RunAdd(arguments, console); break;
    case Command::kMount: status = RunMount(arguments, console); break;
    case Command::kNone: return WriteResults(console, std::string("tvx ") + TVX_VERSION + "\n");
  }
  // What a command printed on standard output is part of its result.
  if (!OutputWritten(console) && status == kExitSuccess) status = kExitFailure;
  return status;
}

}  // namespace tvx::cli
