// The controlling terminal: the password question without echo, and what the progress bar needs
// to know about standard error. Used from the main thread only.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "cli/password.h"

namespace tvx::cli {

// Asks on /dev/tty with echo turned off; the terminal's settings come back also when the question
// is ended by Ctrl-C.
class TerminalPrompt final : public PasswordPrompt {
 public:
  std::optional<std::string> Ask(const char* question) override;
  // True when the process has a terminal to ask on.
  static bool Available();
};

// True when standard error is a terminal.
bool StandardErrorIsTerminal();
// The width of the terminal behind standard error, 80 when it cannot be learned.
std::size_t StandardErrorColumns();

}  // namespace tvx::cli
