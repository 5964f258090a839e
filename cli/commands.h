// The six commands of tvx and the dispatcher over them. Each returns the process's exit status
// (cli/exit_status.h) and has printed its messages by then.
#pragma once

#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"

namespace tvx::cli {

int RunEncrypt(const Arguments& arguments, Console& console);
int RunList(const Arguments& arguments, Console& console);
int RunDecrypt(const Arguments& arguments, Console& console);
int RunDelete(const Arguments& arguments, Console& console);
int RunTest(const Arguments& arguments, Console& console);
int RunAdd(const Arguments& arguments, Console& console);
// Each system's own (cli/posix/mount_command.cpp, cli/windows/mount_command.cpp).
int RunMount(const Arguments& arguments, Console& console);

// Parses the arguments after the program name and runs the command, or prints help or usage.
int RunTvx(const std::vector<std::string>& args, Console& console);

}  // namespace tvx::cli
