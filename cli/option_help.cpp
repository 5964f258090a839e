// --help's option lines from the option table.
#include "cli/option_help.h"

#include <sstream>

namespace tvx::cli {
namespace {

constexpr std::size_t kIndent = 2;
constexpr std::size_t kColumn = 25;  // where descriptions start
constexpr std::size_t kWidth = 80;   // no line is longer

}  // namespace

std::string OptionSpelling(const OptionRow& row) {
  std::string spelling;
  if (row.shortName != 0) spelling = std::string("-") + row.shortName + ", ";
  spelling += std::string("--") + row.longName;
  if (row.valueName) spelling += std::string(" ") + row.valueName;
  return spelling;
}

std::string OptionsHelp(Command command) {
  const unsigned bit = command == Command::kNone ? kOnAll : BitOf(command);
  std::string out;
  for (const OptionRow& row : OptionTable()) {
    if ((row.commands & bit) != bit) continue;
    std::string line = std::string(kIndent, ' ') + OptionSpelling(row);
    // A spelling too long for its column puts the description on the next line.
    if (line.size() + 1 > kColumn) {
      out += line + "\n";
      line.clear();
    }
    std::istringstream words(row.description);
    bool first = true;
    for (std::string word; words >> word;) {
      if (!first && line.size() + 1 + word.size() > kWidth) {
        out += line + "\n";
        line.clear();
        first = true;
      }
      if (first) {
        line.resize(kColumn, ' ');
        line += word;
      } else {
        line += " " + word;
      }
      first = false;
    }
    out += line + "\n";
  }
  return out;
}

}  // namespace tvx::cli
