// The start of tvx that both systems' entries (cli/posix/main.cpp, cli/windows/main.cpp) share:
// the process's settings first, then the command run on a console bound to the real process.
// Each entry keeps only what its system differs in: how the arguments, the text streams and the
// environment's password reach it. Used from the main thread only.
#pragma once

#include <string>
#include <vector>

#include "cli/console.h"

namespace tvx::cli {

// Sets what the whole process needs before any password is read or any file written
// (platform::ApplyProcessSettings). First thing in main().
void StartProcess();

// Runs the command in `arguments` (UTF-8, the program's name left out) on `console`, whose
// streams and environment password the entry has set: binds the real file system, the terminal
// and its password prompt, and wipes the environment's password once the command is done.
// Returns the exit status.
int RunOnConsole(Console& console, const std::vector<std::string>& arguments);

}  // namespace tvx::cli
