// The bash and zsh completion scripts of tvx, made from the option table so that they know every
// command and option the parser does. Pure functions; thread-safe.
#pragma once

#include <string>

namespace tvx::cli {

// The script for `shell` ("bash" or "zsh"); "" for any other shell.
std::string CompletionScript(const std::string& shell);

}  // namespace tvx::cli
