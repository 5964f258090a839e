// tvx: the command-line face of the TVXEncode engine.
#include <cstdlib>
#include <string>
#include <vector>

#include "cli/commands.h"
#include "cli/terminal.h"

int main(int argc, char** argv) {
  tvx::cli::Console console;
  console.terminal = tvx::cli::StandardErrorIsTerminal();
  tvx::cli::TerminalPrompt prompt;
  if (tvx::cli::TerminalPrompt::Available()) console.prompt = &prompt;
  if (const char* password = std::getenv(tvx::cli::kPasswordVariable)) console.environmentPassword = password;
  return tvx::cli::RunTvx(std::vector<std::string>(argv + 1, argv + argc), console);
}
