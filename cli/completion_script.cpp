// tvx --completion bash|zsh: the completion scripts, written from the option table.
#include "cli/completion_script.h"

#include <vector>

#include "cli/option_table.h"

namespace tvx::cli {
namespace {

// What a command's operands are: files to pack; a container and then indices; a container and
// then files to add; a container and the folder to mount it on.
enum class Operands { kFiles, kContainerAndIndices, kContainerAndFiles, kContainerAndFolder };
// kNone, the state before any command word, is treated like encrypt; the default arm covers list,
// decrypt, delete and test.
Operands OperandsOf(Command command) {
  switch (command) {
    case Command::kEncrypt:
    case Command::kNone: return Operands::kFiles;
    case Command::kAdd: return Operands::kContainerAndFiles;
    case Command::kMount: return Operands::kContainerAndFolder;
    default: return Operands::kContainerAndIndices;
  }
}

// Each result is a bash statement run in _tvx's operand arm, where $operands counts the operands
// already typed after the command; for add, the first operand completes containers and later ones
// complete files.
std::string BashOperands(Command command) {
  switch (OperandsOf(command)) {
    case Operands::kFiles: return "_tvx_files file";
    // Indices after the container get no completion.
    case Operands::kContainerAndIndices: return "((operands == 0)) && _tvx_files container";
    case Operands::kContainerAndFiles:
      return "if ((operands == 0)); then _tvx_files container; else _tvx_files file; fi";
    // mount's second operand is the folder to mount on.
    case Operands::kContainerAndFolder: return "case $operands in 0) _tvx_files container ;; 1) _tvx_files folder ;; esac";
  }
  // Not reached for the enum's four values; ':' is bash's no-op, so the case arm stays valid.
  return ":";
}

std::string ZshOperands(Command command) {
  switch (OperandsOf(command)) {
    // Each result ends the command's zsh case arm with ';;'. The pattern *.code(-.) matches names
    // ending in .code that are plain files, links followed.
    case Operands::kFiles: return "        '*:file to pack:_files' ;;\n";
    case Operands::kContainerAndIndices: return "        '1:container:_files -g \"*.code(-.)\"' \\\n        '*:index: ' ;;\n";
    case Operands::kContainerAndFiles:
      return "        '1:container:_files -g \"*.code(-.)\"' \\\n        '*:file to add:_files' ;;\n";
    case Operands::kContainerAndFolder:
      return "        '1:container:_files -g \"*.code(-.)\"' \\\n        '2:folder to mount on:_files -/' ;;\n";
  }
  return ";;\n";
}

// The spellings of an option as bash patterns: "-o|--output|-[!-]*o" (the last for a cluster
// such as -qo ending in it).
std::string BashPatterns(const OptionRow& row) {
  std::string patterns = std::string("--") + row.longName;
  // For a row named output with letter o this gives "--output|-o|-[!-]*o".
  if (row.shortName != 0) patterns += std::string("|-") + row.shortName + "|-[!-]*" + row.shortName;
  return patterns;
}

// The options that take a value and are spelt with the letter `name`.
std::vector<const OptionRow*> SharedLetterRows(char name) {
  std::vector<const OptionRow*> rows;
  for (const OptionRow& row : OptionTable()) {
    // Rows without a value are left out, since only a value's completion depends on which row the
    // letter means.
    if (row.valueName && row.shortName == name) rows.push_back(&row);
  }
  return rows;
}

std::string BashWords(unsigned bit) {
  std::string words;
  for (const OptionRow& row : OptionTable()) {
    // Only long spellings are offered when completing a word that starts with '-'.
    if ((row.commands & bit) == 0) continue;
    if (!words.empty()) words += ' ';
    words += std::string("--") + row.longName;
  }
  return words;
}

std::string BashValue(const OptionRow& row) {
  switch (row.value) {
    case ValueKind::kFile: return "_tvx_files file";
    case ValueKind::kContainer: return "_tvx_files container";
    case ValueKind::kFolder: return "_tvx_files folder";
    case ValueKind::kWords: return std::string("COMPREPLY=($(compgen -W \"") + row.words + "\" -- \"$cur\"))";
    case ValueKind::kFree:
    // kFree and kNone have nothing to complete; ':' keeps the case arm valid.
    case ValueKind::kNone: break;
  }
  return ":";
}

std::string BashScript() {
  std::string valued;  // the options that take a value, as patterns
  std::string values;  // the case arms completing them
  std::string shared;  // the arms of letters that stand for options of several commands
  for (const OptionRow& row : OptionTable()) {
    if (!row.valueName) continue;
    if (!valued.empty()) valued += '|';
    valued += BashPatterns(row);
    // A letter used by at most one valued row completes the same way under every command, so one
    // arm serves all its spellings.
    if (row.shortName == 0 || SharedLetterRows(row.shortName).size() < 2) {
      values += "    " + BashPatterns(row) + ") " + BashValue(row) + "; return ;;\n";
      continue;
    }
    // A letter shared between commands: the long name gets an arm of its own, and the letter is
    // written once, on its first row, as a nested case on $command.
    values += std::string("    --") + row.longName + ") " + BashValue(row) + "; return ;;\n";
    const std::vector<const OptionRow*> rows = SharedLetterRows(row.shortName);
    if (rows.front() != &row) continue;
    // The letter's meaning depends on the command before it.
    shared += std::string("    -") + row.shortName + "|-[!-]*" + row.shortName + ")\n      case $command in\n";
    // Arms follow the option table and then the command table; bash takes the first arm that
    // matches.
    for (const OptionRow* each : rows) {
      for (const CommandRow& command : CommandTable()) {
        if (each->commands & BitOf(command.command)) {
          shared += std::string("        ") + CommandName(command.command) + ") " + BashValue(*each) + " ;;\n";
        }
      }
    }
    shared += "      esac\n      return ;;\n";
  }
  values += shared;
  std::string commands;
  std::string optionArms;
  std::string operandArms;
  for (const CommandRow& row : CommandTable()) {
    const std::string name = CommandName(row.command);
    commands += name + ' ';
    optionArms += "      " + name + ") COMPREPLY=($(compgen -W \"" + BashWords(BitOf(row.command)) + "\" -- \"$cur\")) ;;\n";
    operandArms += "    " + name + ") " + BashOperands(row.command) + " ;;\n";
  }
  // _tvx walks the words before the cursor. After '--' every word is an operand. A valued option
  // skips its value, and also the '=' word that bash splits out. Other dash words are skipped. The
  // first word left is the command, and later ones are counted as operands.
  return "# bash completion for tvx, written by `tvx --completion bash` from tvx's own option table.\n"
         "_tvx_files() {\n"
         "  local IFS=$'\\n'\n"
         "  case $1 in\n"
         "    folder) COMPREPLY=($(compgen -d -- \"$cur\")) ;;\n"
         "    container) COMPREPLY=($(compgen -d -- \"$cur\"; compgen -f -X '!*.code' -- \"$cur\")) ;;\n"
         "    *) COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n"
         "  esac\n"
         "  compopt -o filenames 2>/dev/null\n"
         "}\n"
         "_tvx() {\n"
         "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "  # --name=value arrives as three words: --name, = and the value.\n"
         "  if [[ $cur == = ]]; then\n"
         "    prev=${COMP_WORDS[COMP_CWORD - 1]} cur=\n"
         "  elif [[ $prev == = ]] && ((COMP_CWORD > 1)); then\n"
         "    prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
         "  fi\n"
         "  local command= operands=0 skip=0 ended=0 i word\n"
         "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
         "    word=${COMP_WORDS[i]}\n"
         "    if ((skip)); then skip=0; continue; fi\n"
         "    if ((!ended)); then\n"
         "      case $word in\n"
         "        --) ended=1; continue ;;\n"
         "        " + valued + ") [[ ${COMP_WORDS[i + 1]} == = ]] && ((i++)); skip=1; continue ;;\n"
         "        -?*) continue ;;\n"
         "      esac\n"
         "    fi\n"
         "    if [[ -z $command ]]; then command=$word; else ((operands++)); fi\n"
         "  done\n"
         "  COMPREPLY=()\n"
         "  case $prev in\n" +
         values +
         "  esac\n"
         "  if [[ -z $command ]]; then\n"
         "    COMPREPLY=($(compgen -W \"" + commands + BashWords(kOnNoCommand) + "\" -- \"$cur\"))\n"
         "    return\n"
         "  fi\n"
         "  if [[ $cur == -* ]] && ((!ended)); then\n"
         "    case $command in\n" +
         optionArms +
         "    esac\n"
         "    return\n"
         "  fi\n"
         "  case $command in\n" +
         operandArms +
         "  esac\n"
         "}\n"
         "complete -F _tvx tvx\n";
}

// Text inside a zsh single-quoted word, inside an _arguments description: quotes closed and
// reopened, brackets and colons escaped.
std::string ZshText(const std::string& text) {
  std::string out;
  for (char c : text) {
    // For example, "it's" becomes it'\''s and "a:b" becomes a\:b.
    if (c == '\'') out += "'\\''";
    else if (c == '[' || c == ']' || c == ':') out += std::string("\\") + c;
    else out += c;
  }
  return out;
}

// An option's description cut to its first clause, as completion menus show it.
std::string ZshDescription(const OptionRow& row) {
  std::string text = row.description;
  // For example, "write here; the default" is cut to "write here".
  const std::size_t cut = text.find_first_of(";:(");
  if (cut != std::string::npos) text = text.substr(0, cut);
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return ZshText(text);
}

std::string ZshAction(const OptionRow& row) {
  std::string value = row.valueName;
  // ASCII lowercasing, so a value named FILE appears as file in zsh's message.
  for (char& c : value) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  value = ZshText(value);
  switch (row.value) {
    case ValueKind::kFile: return ":" + value + ":_files";
    case ValueKind::kContainer: return ":" + value + ":_files -g \"*.code(-.)\"";
    case ValueKind::kFolder: return ":" + value + ":_files -/";
    case ValueKind::kWords: return ":" + value + ":(" + row.words + ")";
    case ValueKind::kFree:
    case ValueKind::kNone: break;
  }
  // For kFree and kNone the action is empty: zsh expects a value but offers none.
  return ":" + value + ": ";
}

// The _arguments descriptions of the options in `bit`, each on a line of its own.
std::string ZshOptionArguments(unsigned bit, const char* exclusive) {
  // exclusive lists what an option rules out after it; ZshScript passes "- *" for the options
  // taken without a command, so once one is typed no other option or argument is completed.
  std::string lines;
  for (const OptionRow& row : OptionTable()) {
    if ((row.commands & bit) == 0) continue;
    // Built by appending: GCC 12 warns falsely (-Wrestrict) on "literal" + temporary here.
    std::string description = "[";
    description += ZshDescription(row);
    description += "]";
    const std::string action = row.valueName ? ZshAction(row) : "";
    const std::string longForm = std::string("--") + row.longName + (row.valueName ? "=" : "");
    std::string argument = "'";
    if (row.shortName != 0) {
      const std::string shortName = std::string("-") + row.shortName;
      argument += "(";
      argument += exclusive;
      if (*exclusive) argument += " ";
      // For a row with letter o this yields '(-o --output)'{-o,--output=}'…, which zsh brace
      // expansion turns into one spec per spelling, each excluding the other.
      argument += shortName + " --" + row.longName + ")'{" + shortName + "," + longForm + "}'";
    } else if (*exclusive) {
      argument += "(";
      argument += exclusive;
      argument += ")" + longForm;
    } else {
      argument += longForm;
    }
    argument += description + action + "'";
    lines += "        " + argument + " \\\n";
  }
  return lines;
}

std::string ZshScript() {
  std::string commands;
  std::string arms;
  for (const CommandRow& row : CommandTable()) {
    const std::string name = CommandName(row.command);
    commands += "    '" + name + ":" + ZshText(row.summary) + "'\n";
    // -s lets single-letter options be clustered and -S makes '--' end the options, as
    // ParseArguments does.
    arms += "      " + name + ")\n        _arguments -s -S \\\n" + ZshOptionArguments(BitOf(row.command), "") +
            ZshOperands(row.command);
  }
  return "#compdef tvx\n"
         "# zsh completion for tvx, written by `tvx --completion zsh` from tvx's own option table.\n"
         "_tvx() {\n"
         "  local curcontext=$curcontext state line\n"
         "  local -a commands\n"
         "  commands=(\n" +
         commands +
         "  )\n"
         "  _arguments -C \\\n" +
         ZshOptionArguments(kOnNoCommand, "- *") +
         "        '1:command:->command' \\\n"
         "        '*::argument:->argument'\n"
         "  case $state in\n"
         "    command) _describe -t commands command commands ;;\n"
         "    argument)\n"
         "      curcontext=${curcontext%:*:*}:tvx-$words[1]:\n"
         "      case $words[1] in\n" +
         arms +
         "      esac ;;\n"
         "  esac\n"
         "}\n"
         "_tvx \"$@\"\n";
}

}  // namespace

std::string CompletionScript(const std::string& shell) {
  if (shell == "bash") return BashScript();
  if (shell == "zsh") return ZshScript();
  // Any other shell gives an empty script.
  return {};
}

}  // namespace tvx::cli
