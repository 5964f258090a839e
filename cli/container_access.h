// Steps that list, decrypt and delete share before they hand a container to the engine: naming
// it, checking that it is a container at all (before a password is asked for), getting the
// password, reading its directory and checking entry indices against it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/password.h"
#include "engine/classic/list.h"
#include "platform/standard_input.h"
#include "platform/secrets.h"

namespace tvx::cli {

enum class ContainerKind { kCurrent, kOlder, kSealed };

struct ContainerName {
  std::string utf8;    // as typed, for messages
  std::string narrow;  // for the engine
};

// A container as a command has opened it: named, examined and with the password to use.
struct CommandContainer {
  ContainerName name;
  ContainerKind kind = ContainerKind::kCurrent;
  std::string password;  // narrow text

  CommandContainer() = default;
  CommandContainer(CommandContainer&&) = default;
  CommandContainer& operator=(CommandContainer&&) = default;
  ~CommandContainer() { platform::WipeString(password); }
};

// The console a command reads its container through: the one it was given, or, for the container
// operand "-", one whose file system serves standard input under platform::kStandardInputPath.
// `mode` says whether the command reads the container once from start to end (forward only) or
// needs it as a file (spooled: its encrypted bytes go to an unnamed file in `spoolFolder`).
class ContainerConsole {
 public:
  ContainerConsole(const Console& console, const Arguments& arguments, platform::StandardInputFileSystem::Mode mode,
                   const std::string& spoolFolder = {});
  ContainerConsole(const ContainerConsole&) = delete;
  ContainerConsole& operator=(const ContainerConsole&) = delete;
  Console& get() { return console_; }

 private:
  Console console_;
  std::optional<platform::StandardInputFileSystem> input_;
};

// Converts a UTF-8 path from the command line to the engine's narrow text; prints the error.
std::optional<std::string> NarrowPath(Console& console, const std::string& utf8);

// The opening step of list, decrypt and delete: converts the container's name, checks that the
// file exists, can be read and starts with a container marker, then gets the password from
// --password-file, TVX_PASSWORD or the terminal. A container of the older 2.x format is refused
// with `olderRefusal` before a password is asked for, unless `olderRefusal` is empty. On failure
// prints why, stores the exit status in *status and returns nullopt.
std::optional<CommandContainer> OpenCommandContainer(Console& console, const Arguments& arguments,
                                                     const std::string& olderRefusal, int* status);

// The password from --password-file, TVX_PASSWORD or the terminal, of at most `maxCharacters`
// characters; prints the error on failure.
std::optional<std::string> GetPassword(Console& console, const Arguments& arguments, bool confirm,
                                       int* status, std::size_t maxCharacters = kMaxPasswordCharacters);

using Directory = std::vector<ListedEntry>;

// Lists the container with ListContainer; on failure prints why and stores the exit status.
std::optional<Directory> ReadDirectory(Console& console, const CommandContainer& container, int* status);

// The indices without repeats, in ascending order, when each names an entry of a container of
// `count` entries; otherwise prints which one does not and returns nullopt.
std::optional<std::vector<std::int32_t>> CheckIndices(Console& console, const ContainerName& container,
                                                      const std::vector<std::int32_t>& indices,
                                                      std::size_t count);

// The message for a container of the older 2.x format that `action` ("listed", ...) cannot handle.
std::string OlderFormatMessage(const ContainerName& container, const char* action);

// Says that the password does not open `container`; returns kExitWrongPassword.
int WrongPasswordExit(Console& console, const ContainerName& container);

// The exit status a failed result gives: kExitWrongPassword for a wrong password, kExitFailure
// otherwise.
int ExitStatusFor(const Result& result);

}  // namespace tvx::cli
