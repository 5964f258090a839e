/*
 * Equips the Console for one tvx run with the real file system, whether standard error is a
 * terminal, and a terminal prompt where one is available. It then runs the command line and wipes
 * any password taken from the environment.
 */
#include "cli/startup.h"

#include "cli/commands.h"
#include "cli/terminal.h"
#include "platform/file_system.h"
#include "platform/process_settings.h"
#include "platform/secrets.h"

namespace tvx::cli {

void StartProcess() { platform::ApplyProcessSettings(); }

int RunOnConsole(Console& console, const std::vector<std::string>& arguments) {
  console.fs = &platform::RealFileSystem();
  console.terminal = StandardErrorIsTerminal();
  TerminalPrompt prompt;
  // The prompt lives in this frame, so console.prompt is valid only while RunTvx runs.
  if (TerminalPrompt::Available()) console.prompt = &prompt;
  const int status = RunTvx(arguments, console);
  if (console.environmentPassword) platform::WipeString(*console.environmentPassword);
  return status;
}

}  // namespace tvx::cli
