// tvxencode --help and --version, answered on the terminal before any window or display is
// touched, as desktop programs with a command line answer them.
#pragma once

#include <cstdio>
#include <optional>

namespace tvx::ui {

// When the only argument asks for help or the version, prints it on `out` and returns the exit
// status; nullopt when the window is to open (no argument, or a container to open).
std::optional<int> AnswerOnTerminal(int argc, const char* const* argv, std::FILE* out, std::FILE* err);

}  // namespace tvx::ui
