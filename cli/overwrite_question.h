// The overwrite question of `tvx decrypt --ask` for containers of the legacy 2.x format: asked on
// the terminal for each output file that exists already. Main thread only.
#pragma once

#include <cstdio>
#include <string>

#include "engine/output/overwrite.h"

namespace tvx::cli {

// Shows the question for the narrow `path` on `out` and reads answers from `in` until one is
// understood: "y" (or an empty line) yes, "n" no, "a" yes to all, "o" no to all. Returns the
// answer; the end of the input keeps the file (no), so that a Ctrl-C or Ctrl-D
// never truncates it.
OverwriteAnswer AskOverwrite(std::FILE* in, std::FILE* out, const std::string& path);

// Asks AskOverwrite on the controlling terminal; "no" when there is none. Defined with the
// terminal's other uses (terminal.cpp).
OverwriteAnswer AskOverwriteOnTerminal(const std::string& path);

}  // namespace tvx::cli
