// Where tvx gets the password from and what it accepts: --password-file (its first line), else
// the environment variable TVX_PASSWORD, else a question on the terminal without echo (asked
// twice when a new container is made). The password never comes from the command line itself.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "engine/password.h"

namespace tvx::cli {

// The longest password, in characters, as the desktop program's password box allows for the
// classic format; sealed containers take longer ones.
inline constexpr std::size_t kMaxPasswordCharacters = 16;
inline constexpr char kPasswordVariable[] = "TVX_PASSWORD";

// Asks for a password on the terminal. Implemented over /dev/tty by TerminalPrompt.
class PasswordPrompt {
 public:
  virtual ~PasswordPrompt() = default;
  // Shows `question` and reads one line without echo; nullopt when there is no terminal or the
  // input ended.
  virtual std::optional<std::string> Ask(const char* question) = 0;
};

struct PasswordSources {
  std::optional<std::string> file;         // --password-file: a UTF-8 path, or "-" for standard input
  const std::string* environment = nullptr;  // the value of TVX_PASSWORD, when it is set; not copied
  PasswordPrompt* prompt = nullptr;        // null: no terminal to ask on
  std::size_t maxCharacters = kMaxPasswordCharacters;  // what the container's format takes
};

struct PasswordResult {
  std::optional<Password> password;  // as typed, trimmed
  std::string error;                 // why there is none
  int exitStatus = 0;                // kExitUsage or kExitFailure when there is none
};

// What a password is for. A new container needs one that protects it; an existing one opens with
// whatever it was made with, also a password of blanks, which other programs may have allowed.
enum class PasswordUse { kOpen, kEncrypt };

// Takes the password from the first source present. `confirm` is for a new container
// (PasswordUse::kEncrypt): it asks the terminal twice and requires both answers to agree.
PasswordResult ObtainPassword(const PasswordSources& sources, bool confirm);

// Checks a password given in the system's character set (UTF-8, or GB18030 under such a locale,
// as a terminal, a file or the environment gives it): leading and trailing white space is dropped (as the desktop
// program does, so both open the same containers); it must be at most `maxCharacters` (16 for
// the classic format, 256 for the sealed one) characters then. An
// empty one is refused; one of blanks alone is refused for kEncrypt and is the empty password
// for kOpen. Returns it (trimmed here, once), or nullopt with *error set.
std::optional<Password> AcceptPassword(std::string_view text, PasswordUse use, std::string* error,
                                          std::size_t maxCharacters = kMaxPasswordCharacters);

// `text` without the UTF-8 byte-order mark it may start with.
std::string_view DropByteOrderMark(std::string_view text);

// The first line of a text without its line end ("\n" or "\r\n").
std::string FirstLine(std::string_view text);

}  // namespace tvx::cli
