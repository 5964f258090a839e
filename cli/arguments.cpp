/*
 * Parses tvx's command line against the option table. HasHelp first decides whether errors are to
 * be ignored. ParseArguments then walks the words once: the first non-option word becomes the
 * command and later ones become operands, and long options and short clusters are turned into
 * table rows whose apply callbacks fill Arguments. After the walk it checks that every option used
 * applies to the command, then CheckOperands validates the operands for that command and moves
 * them into Arguments.
 */
#include "cli/arguments.h"

#include <charconv>
#include <limits>

#include "cli/option_table.h"

namespace tvx::cli {
namespace {

const OptionRow* FindLong(std::string_view name) {
  for (const OptionRow& row : OptionTable()) {
    // Only an exact name matches, so an abbreviation such as --out finds no row and is reported as
    // unknown.
    if (name == row.longName) return &row;
  }
  return nullptr;
}

// The row spelt `name` that `command` takes; otherwise the first spelt so (one letter may stand
// for different options of different commands, as -o does for encrypt and mount).
const OptionRow* FindShort(char name, Command command = Command::kNone) {
  const OptionRow* first = nullptr;
  for (const OptionRow& row : OptionTable()) {
    if (row.shortName == 0 || row.shortName != name) continue;
    // With kNone, as HasHelp calls it, this test never passes, so the first row with the letter is
    // returned.
    if (command != Command::kNone && (row.commands & BitOf(command)) != 0) return &row;
    if (!first) first = &row;
  }
  return first;
}

std::string Spelling(const OptionRow& row) { return std::string("--") + row.longName; }

std::optional<Command> CommandFromName(std::string_view name) {
  for (Command c : {Command::kEncrypt, Command::kList, Command::kDecrypt, Command::kDelete, Command::kTest,
                    Command::kAdd, Command::kMount}) {
    if (name == CommandName(c)) return c;
  }
  return std::nullopt;
}

std::optional<std::int32_t> ParseIndex(const std::string& text) {
  // Digits only, so signs, a leading '+' and spaces are refused before from_chars runs.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  std::int32_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // A run of digits too large for int32 fails here with result_out_of_range. For example, "007"
  // gives 7 and "3000000000" gives nullopt, which TakeContainerAndIndices tells apart from a word
  // that is not a number.
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool HasHelp(const std::vector<std::string>& args) {
  for (const std::string& arg : args) {
    // After "--" every word is an operand, so a later --help is a name and not a request for help.
    if (arg == "--") return false;
    if (arg == "--help") return true;
    // -h alone or in a cluster of short options, before one that takes the rest as its value.
    if (arg.size() > 1 && arg[0] == '-' && arg[1] != '-') {
      for (std::size_t k = 1; k < arg.size(); ++k) {
        const OptionRow* row = FindShort(arg[k]);
        // An unknown letter, or one that takes a value, ends the scan: in -oh the h is -o's value,
        // not help.
        if (!row || row->valueName) break;
        if (std::string_view(row->longName) == "help") return true;
      }
    }
  }
  return false;
}

// Splits operands into the container and its entry indices.
std::string TakeContainerAndIndices(const std::vector<std::string>& operands, Arguments& arguments) {
  arguments.container = operands.front();
  for (std::size_t i = 1; i < operands.size(); ++i) {
    auto index = ParseIndex(operands[i]);
    // Digits only but not parsed can only mean the number overflowed int32.
    if (!index && operands[i].find_first_not_of("0123456789") == std::string::npos) {
      // A whole number past what any container can hold: no usage error, but a file it lacks.
      if (!arguments.absentIndex) arguments.absentIndex = operands[i];
      continue;
    }
    if (!index) return "'" + operands[i] + "' is not an entry index (a whole number from 0, as `tvx list` shows)";
    arguments.indices.push_back(*index);
  }
  return {};
}

std::string CheckOperands(std::vector<std::string>& operands, Arguments& arguments) {
  const char* name = CommandName(arguments.command);
  switch (arguments.command) {
    case Command::kEncrypt:
      if (operands.empty()) return "encrypt needs at least one file to pack";
      if (!arguments.output) return "encrypt needs the container to write: -o OUT";
      if (arguments.format && *arguments.format != "sealed" && *arguments.format != "classic") {
        return "--format takes sealed or classic, not '" + *arguments.format + "'";
      }
      // A format that was not given compares unequal to "sealed", so classic is the default.
      arguments.sealed = arguments.format == "sealed";
      if (arguments.kdfCost && !arguments.sealed) return "--kdf-cost applies to --format sealed only";
      arguments.files = std::move(operands);
      return {};
    case Command::kList:
      if (operands.size() != 1) return "list takes exactly one container";
      arguments.container = operands.front();
      return {};
    case Command::kDecrypt: {
      if (operands.empty()) return "decrypt needs the container to decrypt";
      std::string error = TakeContainerAndIndices(operands, arguments);
      // Without --stdout any number of indices is accepted, none included, and an error from the
      // split is returned as it stands.
      if (!error.empty() || !arguments.toStdout) return error;
      // Two operands means the container plus one index; an overflowing index also counts as one.
      if (operands.size() != 2) return "decrypt --stdout takes exactly one INDEX";
      if (arguments.folder || arguments.force || arguments.ask) {
        return "decrypt --stdout writes no files: -C, --force and --ask do not apply";
      }
      return {};
    }
    case Command::kDelete:
      if (operands.empty()) return "delete needs the container and the indices of the files to remove";
      if (operands.size() < 2) return "delete needs the indices of the files to remove";
      if (operands.front() == kStandardStream) return "delete rewrites its container, which cannot be standard input";
      return TakeContainerAndIndices(operands, arguments);
    case Command::kTest:
      if (operands.empty()) return "test needs the container to test";
      return TakeContainerAndIndices(operands, arguments);
    case Command::kAdd:
      if (operands.empty()) return "add needs the container and the files to add to it";
      if (operands.size() < 2) return "add needs the files to add to the container";
      if (operands.front() == kStandardStream) return "add changes its container in place, which cannot be standard input";
      arguments.container = operands.front();
      arguments.files.assign(operands.begin() + 1, operands.end());
      return {};
    case Command::kMount:
      if (operands.size() != 2) return "mount takes the container and the folder to mount it on";
      if (operands.front() == kStandardStream) return "mount reads its container anywhere, which standard input cannot give";
      arguments.container = operands[0];
      arguments.mountPoint = operands[1];
      return {};
    case Command::kNone:
      break;
  }
  // Reached only for kNone, where name is empty; ParseArguments returns before calling this when
  // no command was given.
  return std::string("unexpected ") + name;
}

}  // namespace

const char* CommandName(Command command) {
  switch (command) {
    case Command::kEncrypt: return "encrypt";
    case Command::kList: return "list";
    case Command::kDecrypt: return "decrypt";
    case Command::kDelete: return "delete";
    case Command::kTest: return "test";
    case Command::kAdd: return "add";
    case Command::kMount: return "mount";
    case Command::kNone: break;
  }
  return "";
}

ParseResult ParseArguments(const std::vector<std::string>& args) {
  ParseResult result;
  Arguments& arguments = result.arguments;
  const bool help = HasHelp(args);
  std::vector<std::string> operands;
  std::vector<const OptionRow*> used;
  bool optionsEnded = false;

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // A lone "-" is not an option, so it stays an operand that names a standard stream.
    const bool isOption = !optionsEnded && arg.size() > 1 && arg[0] == '-';
    if (!isOption) {
      if (arguments.command == Command::kNone) {
        auto command = CommandFromName(arg);
        if (!command) {
          // Under --help an unknown word is skipped, so the help can still be shown.
          if (help) continue;
          result.error = "unknown command '" + arg + "' (the commands are encrypt, list, decrypt, delete, test, add, mount)";
          return result;
        }
        arguments.command = *command;
      } else {
        operands.push_back(arg);
      }
      continue;
    }
    if (arg == "--") {
      optionsEnded = true;
      continue;
    }

    // One long option, or a cluster of short ones as getopt takes them: "-qC DIR", "-qCDIR".
    std::vector<std::pair<const OptionRow*, std::optional<std::string>>> given;  // with an inline value
    std::string unknown;
    if (arg[1] == '-') {
      const std::size_t equals = arg.find('=');
      const OptionRow* row =
          FindLong(std::string_view(arg).substr(2, equals == std::string::npos ? std::string::npos : equals - 2));
      std::optional<std::string> inlineValue;
      if (equals != std::string::npos) inlineValue = arg.substr(equals + 1);
      // A value after '=' on an option that takes none is reported as an unknown option, naming
      // the whole word.
      if (!row || (inlineValue && !row->valueName)) unknown = arg;
      given.push_back({row, std::move(inlineValue)});
    } else {
      for (std::size_t k = 1; k < arg.size() && unknown.empty(); ++k) {
        // The command seen so far chooses among rows that share a letter; a letter given before
        // the command gets the first such row.
        const OptionRow* row = FindShort(arg[k], arguments.command);
        if (!row) {
          // The whole argument when it is one option, else the letter that is unknown.
          unknown = arg.size() == 2 ? arg : std::string("-") + arg[k];
        } else if (row->valueName && k + 1 < arg.size()) {
          given.push_back({row, arg.substr(k + 1)});
          break;
        } else {
          given.push_back({row, std::nullopt});
        }
      }
    }
    if (!unknown.empty()) {
      if (help) continue;
      result.error = "unknown option '" + unknown + "'";
      return result;
    }
    // Only the last row of a cluster can lack an inline value and take the next word, as in -qC
    // DIR.
    for (auto& [row, inlineValue] : given) {
      std::string value;
      if (row->valueName) {
        if (inlineValue) {
          value = *inlineValue;
        } else if (i + 1 < args.size()) {
          // The next word is taken even when it begins with '-', so -o -q names the output -q.
          value = args[++i];
        } else {
          if (help) continue;
          result.error = "option " + Spelling(*row) + " needs a value";
          return result;
        }
      }
      // apply returns false when its field is already set; under --help even that is ignored.
      if (!row->apply(arguments, value) && !help) {
        result.error = "option " + Spelling(*row) + " is given twice";
        return result;
      }
      used.push_back(row);
    }
  }

  // With --help nothing is checked against the command; the options read so far stay in arguments.
  if (help) {
    arguments.help = true;
    return result;
  }
  if (arguments.command == Command::kNone) {
    if (arguments.completion && *arguments.completion != "bash" && *arguments.completion != "zsh") {
      result.error = "--completion takes bash or zsh, not '" + *arguments.completion + "'";
    } else if (!arguments.version && !arguments.completion) {
      result.error = "no command given";
    }
    return result;
  }
  // Checked only after the whole line is read, because options may come before the command word
  // that decides what they apply to.
  for (const OptionRow* row : used) {
    if ((row->commands & BitOf(arguments.command)) == 0) {
      result.error = "option " + Spelling(*row) + " does not apply to " + CommandName(arguments.command);
      return result;
    }
  }
  result.error = CheckOperands(operands, arguments);
  // Checked last, once CheckOperands has set the container and the option apply callbacks have set
  // the password file.
  if (result.ok() && arguments.container == kStandardStream && arguments.passwordFile == kStandardStream) {
    result.error = "standard input cannot hold both the container and the password";
  }
  return result;
}

}  // namespace tvx::cli
