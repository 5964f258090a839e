// The command line of tvx: which command, its options and its operands. Parsing only: nothing
// here touches a file. Pure functions, thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tvx::cli {

enum class Command { kNone, kEncrypt, kList, kDecrypt, kDelete, kTest, kAdd, kMount };

struct Arguments {
  Command command = Command::kNone;
  bool help = false;     // --help: show the help of the command (or the general help) and stop
  bool version = false;  // --version
  std::optional<std::string> completion;  // --completion SHELL: print that shell's completion script
  bool quiet = false;    // --quiet: no progress bar, no closing summary, no advice on the default format
  std::optional<std::string> passwordFile;  // --password-file FILE ("-": standard input)

  // encrypt (add: --compress and the files)
  bool compress = false;  // --compress
  bool sealed = false;    // --format sealed (--format classic, the default, leaves it false)
  std::optional<std::string> format;   // --format as given
  std::optional<std::string> kdfCost;  // --kdf-cost PASSES,MIB as given (sealed only)
  bool force = false;     // --force: an existing output file may be replaced
  std::optional<std::string> output;  // -o / --output
  std::vector<std::string> files;     // the files to pack, as given (UTF-8)

  // list
  bool json = false;  // --json

  // decrypt
  std::optional<std::string> folder;  // -C / --directory
  bool ask = false;                   // --ask: ask before replacing each existing file
  bool toStdout = false;              // --stdout: one file's content to standard output

  // mount
  std::string mountPoint;                 // DIR
  bool foreground = false;                // -f / --foreground
  std::vector<std::string> mountOptions;  // -o / --mount-options, each as given, in order

  // list, decrypt, delete, test, add, mount ("-": standard input, for list, decrypt and test)
  std::string container;
  std::vector<std::int32_t> indices;  // entry positions as given, in order
  // The first INDEX given that is a whole number too large for any container to hold.
  std::optional<std::string> absentIndex;
};

// The operand that stands for a standard stream: `-o -` and the container "-".
inline constexpr char kStandardStream[] = "-";

struct ParseResult {
  Arguments arguments;
  std::string error;  // empty when the command line is acceptable
  bool ok() const { return error.empty(); }
};

// Parses the arguments after the program name. Options may come before, between or after the
// operands of a command; "--" ends the options. With --help anywhere (before "--") the rest of the
// command line is not checked.
ParseResult ParseArguments(const std::vector<std::string>& args);

// The name a command is typed as ("encrypt", ...); "" for kNone.
const char* CommandName(Command command);

}  // namespace tvx::cli
