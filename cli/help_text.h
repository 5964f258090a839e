// What tvx --help and each command's --help print.
#pragma once

#include <string>

#include "cli/arguments.h"

namespace tvx::cli {

// The help of one command, or the general help for Command::kNone.
std::string HelpText(Command command);
// The two lines shown after a usage error.
const char* UsageText();

}  // namespace tvx::cli
