// The overwrite question of `tvx decrypt --ask`: asked on the terminal for each output file that
// exists already, also for containers of the legacy 2.x format (which offer no renaming). Main
// thread only.
#pragma once

#include <cstdio>
#include <string>

#include "engine/output/overwrite.h"

namespace tvx::cli {

// An answer to the question: the engine's, or (rename) restore the entry under the next free
// name, as two entries of one name are restored.
struct OverwriteChoice {
  OverwriteAnswer answer = OverwriteAnswer::kNo;
  bool rename = false;
};

// Shows the question for the narrow `path` on `out` and reads answers from `in` until one is
// understood: "y" yes, "n" no, "a" yes to all, "o" no to all and, when `offerRename`, "r"
// rename. An empty line asks again, as unzip and 7z do, so that Enter never replaces a file; the
// end of the input keeps the file (no), so that a Ctrl-C or Ctrl-D never truncates it.
OverwriteChoice AskOverwriteChoice(std::FILE* in, std::FILE* out, const std::string& path, bool offerRename);
inline OverwriteAnswer AskOverwrite(std::FILE* in, std::FILE* out, const std::string& path) {
  return AskOverwriteChoice(in, out, path, /*offerRename=*/false).answer;
}

// Asks AskOverwriteChoice on the controlling terminal; "no" when there is none. Defined with the
// terminal's other uses (terminal.cpp).
OverwriteChoice AskOverwriteChoiceOnTerminal(const std::string& path, bool offerRename);
inline OverwriteAnswer AskOverwriteOnTerminal(const std::string& path) {
  return AskOverwriteChoiceOnTerminal(path, /*offerRename=*/false).answer;
}

}  // namespace tvx::cli
