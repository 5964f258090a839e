// Steps that every command reading a container shares before it works on it: naming it, opening
// it through the engine's opening step (which tells whether it is a container at all, before a
// password is asked for), getting the password the container's format takes, reading its
// directory and checking entry indices against it.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/password.h"
#include "engine/container.h"
#include "platform/standard_input.h"

namespace tvx::cli {

struct ContainerName {
  std::string utf8;    // as typed, for messages
  std::string narrow;  // for the engine
};

// A container as a command has opened it: named, examined, with the password it was given.
struct CommandContainer {
  ContainerName name;
  std::unique_ptr<Container> handle;
  Password password;
  bool unlocked = false;

  // Checks the password once; later calls give the first answer's success.
  Result Unlock();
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

// How a command opens its container.
struct OpenRequest {
  // Printed, before a password is asked for, for a container that can only be decrypted whole;
  // empty: such a container is opened too.
  std::string refusal;
  OpenOptions options;
  ProgressSink* progress = nullptr;  // where the operations on the handle report; null: nowhere
  // Called once the container is examined, before the password is asked for (may be empty);
  // false ends the command, which has said why.
  std::function<bool(const ContainerTraits&)> examined;
};

// The request of a command that changes its container (delete, add): the 2.x format refused, and
// the lock held from before the container is read until it is written.
OpenRequest ChangeRequest(const ContainerName& named, ProgressSink& progress);

// The opening step of every command that reads a container: converts its name, opens it once
// with the engine's ExamineContainer (for "cannot open", "is not a container" or "in use" it
// prints why), then gets the password from --password-file, TVX_PASSWORD or the terminal, at most
// as long as the container's format takes. On failure prints why, stores the exit status in
// *status and returns nullopt.
std::optional<CommandContainer> OpenCommandContainer(Console& console, const Arguments& arguments,
                                                     const OpenRequest& request, int* status);

// The password from --password-file, TVX_PASSWORD or the terminal, of at most `maxCharacters`
// characters; prints the error on failure.
std::optional<Password> GetPassword(Console& console, const Arguments& arguments, bool confirm, int* status,
                                    std::size_t maxCharacters = kMaxPasswordCharacters);

using Directory = std::vector<ListedEntry>;

// Unlocks and lists the container; on failure prints why and stores the exit status.
std::optional<Directory> ReadDirectory(Console& console, CommandContainer& container, int* status);

// The indices without repeats, in ascending order, when each names an entry of a container of
// `count` entries; otherwise prints which one does not and returns nullopt.
std::optional<std::vector<std::int32_t>> CheckIndices(Console& console, const ContainerName& container,
                                                      const std::vector<std::int32_t>& indices,
                                                      std::size_t count);

// The message for a container of the 2.x format that `action` ("listed", ...) cannot handle.
std::string LegacyFormatMessage(const ContainerName& container, const char* action);

// Says that the password does not open `container`; returns kExitWrongPassword.
int WrongPasswordExit(Console& console, const ContainerName& container);

// For a command that changes its container (delete, add) and failed with `result`: says why and
// that the container is unchanged ("`doing` CONTAINER failed (...)" for a failure of no message
// of its own), and returns the exit status.
int ChangeFailedExit(Console& console, const ContainerName& container, const Result& result, const char* doing);

// The exit status a failed result gives: kExitWrongPassword for a wrong password, kExitFailure
// otherwise.
int ExitStatusFor(const Result& result);

}  // namespace tvx::cli
