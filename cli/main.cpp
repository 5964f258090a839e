// tvx: the command-line face of the TVXEncode engine.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal.h"
#include "platform/file_size_limit.h"
#include "platform/secrets.h"

int main(int argc, char** argv) {
  // Before any password is read or any file written.
  tvx::platform::KeepSecretsOutOfCoreDumps();
  tvx::platform::FailWritesPastTheFileSizeLimit();
  tvx::cli::Console console;
  console.terminal = tvx::cli::StandardErrorIsTerminal();
  tvx::cli::TerminalPrompt prompt;
  if (tvx::cli::TerminalPrompt::Available()) console.prompt = &prompt;
  if (char* password = std::getenv(tvx::cli::kPasswordVariable)) {
    console.environmentPassword = password;
    // Other processes of the user could read it in /proc/PID/environ while tvx runs.
    tvx::platform::WipeMemory(password, std::strlen(password));
  }
  const int status = tvx::cli::RunTvx(std::vector<std::string>(argv + 1, argv + argc), console);
  if (console.environmentPassword) tvx::platform::WipeString(*console.environmentPassword);
  return status;
}
