// Every option of tvx in one table: how it is spelt, which commands take it, what it stands for
// and how a shell completes its value. The parser, --help, the completion scripts and the
// documentation tests all read it, so none can fall behind. Constant data; thread-safe.
#pragma once

#include <span>

#include "cli/arguments.h"

namespace tvx::cli {

enum CommandBits : unsigned {
  kOnEncrypt = 1,
  kOnList = 2,
  kOnDecrypt = 4,
  kOnDelete = 8,
  kOnTest = 16,
  kOnAdd = 64,
  kOnMount = 128,
  kOnAll = kOnEncrypt | kOnList | kOnDecrypt | kOnDelete | kOnTest | kOnAdd | kOnMount,
  kOnNoCommand = 32,  // given instead of a command: tvx --version
};

// The bit of `command` (kOnNoCommand for Command::kNone).
unsigned BitOf(Command command);

// What a shell offers for an option's value.
enum class ValueKind {
  kNone,       // the option takes no value
  kFile,       // any file
  kContainer,  // a container, *.code first
  kFolder,     // a folder
  kWords,      // one of OptionRow::words
  kFree,       // anything (nothing to offer)
};

struct OptionRow {
  const char* longName;
  char shortName;          // 0: none
  const char* valueName;   // "FILE", "OUT", ...; nullptr when the option takes no value
  unsigned commands;       // CommandBits: where the option is accepted
  const char* description;  // one sentence, as --help, the manual page and docs/cli.md show it
  ValueKind value;
  const char* words;  // kWords: the values, separated by blanks
  // Stores the option; returns false when it was already given.
  bool (*apply)(Arguments& arguments, const std::string& value);
};

// Every option, in the order --help lists them.
std::span<const OptionRow> OptionTable();

// The commands in the order --help lists them, with their one-line summaries.
struct CommandRow {
  Command command;
  const char* summary;
};
std::span<const CommandRow> CommandTable();

}  // namespace tvx::cli
