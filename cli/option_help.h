// The option lines of tvx --help, made from the option table. Pure functions; thread-safe.
#pragma once

#include <string>

#include "cli/option_table.h"

namespace tvx::cli {

// The spelling --help shows for an option: "-o, --output OUT", "--force".
std::string OptionSpelling(const OptionRow& row);

// The lines of every option that `command` takes, as --help shows them: the spelling, then the
// description wrapped in a column of its own. For Command::kNone: the options of every command.
std::string OptionsHelp(Command command);

}  // namespace tvx::cli
