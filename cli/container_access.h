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

namespace tvx::cli {

enum class ContainerKind { kCurrent, kOlder };

struct ContainerName {
  std::string utf8;    // as typed, for messages
  std::string narrow;  // for the engine
};

// Converts a UTF-8 path from the command line to the engine's narrow text; prints the error.
std::optional<std::string> NarrowPath(Console& console, const std::string& utf8);

// Checks that the file exists, can be read and starts with a container marker. On failure prints
// why and stores the exit status in *status.
std::optional<ContainerKind> ExamineContainer(Console& console, const ContainerName& container, int* status);

// The password from --password-file, TVX_PASSWORD or the terminal; prints the error on failure.
std::optional<std::string> GetPassword(Console& console, const Arguments& arguments, bool confirm,
                                       int* status);

struct Directory {
  std::vector<std::string> names, paths;  // narrow text
  std::vector<std::uint32_t> sizes, timeStamps;
};

// Lists the container with ListContainer; on failure prints why and stores the exit status.
std::optional<Directory> ReadDirectory(Console& console, const ContainerName& container,
                                       const std::string& password, int* status);

// The indices without repeats, in ascending order, when each names an entry of a container of
// `count` entries; otherwise prints which one does not and returns nullopt.
std::optional<std::vector<std::int32_t>> CheckIndices(Console& console, const ContainerName& container,
                                                      const std::vector<std::int32_t>& indices,
                                                      std::size_t count);

// The message for a container of the older 2.x format that `action` ("listed", ...) cannot handle.
std::string OlderFormatMessage(const ContainerName& container, const char* action);

}  // namespace tvx::cli
