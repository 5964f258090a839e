// The manual page, docs/cli.md and `tvx --help` describe one program: the same synopsis and the
// same options, so that none of them can fall behind the others.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "cli/arguments.h"
#include "cli/help_text.h"
#include "cli/option_table.h"

namespace tvx::cli {
namespace {

std::string Read(const std::string& relative) {
  std::ifstream in(std::string(TVX_SOURCE_DIR) + "/" + relative);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The text a reader sees of a line of roff: font changes dropped, escaped hyphens plain.
std::string Plain(std::string roff) {
  roff = std::regex_replace(roff, std::regex(R"(\\f[BIRP])"), "");
  roff = std::regex_replace(roff, std::regex(R"(\\-)"), "-");
  return roff;
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The synopsis of the manual page: the lines between .nf and .fi after .SH SYNOPSIS.
std::set<std::string> ManualSynopsis(const std::string& page) {
  std::set<std::string> synopsis;
  bool inSynopsis = false;
  bool inBlock = false;
  for (const std::string& line : Lines(page)) {
    if (line.rfind(".SH", 0) == 0) inSynopsis = line == ".SH SYNOPSIS";
    if (!inSynopsis) continue;
    if (line == ".nf") inBlock = true;
    else if (line == ".fi") inBlock = false;
    else if (inBlock) synopsis.insert(Plain(line));
  }
  return synopsis;
}

// The synopsis of docs/cli.md: the "tvx ..." lines of its first code block.
std::set<std::string> GuideSynopsis(const std::string& guide) {
  std::set<std::string> synopsis;
  int fences = 0;
  for (const std::string& line : Lines(guide)) {
    if (line.rfind("```", 0) == 0 && ++fences == 2) break;
    if (fences == 1 && line.rfind("tvx ", 0) == 0) synopsis.insert(line);
  }
  return synopsis;
}

std::set<std::string> LongOptions(const std::string& text) {
  std::set<std::string> options;
  const std::regex option(R"(--[a-z][a-z-]*)");
  for (auto it = std::sregex_iterator(text.begin(), text.end(), option); it != std::sregex_iterator(); ++it) {
    options.insert(it->str());
  }
  return options;
}

TEST(ManualTest, ThePageTheGuideAndTheHelpAgree) {
  const std::string page = Read("docs/man/tvx.1");
  const std::string guide = Read("docs/cli.md");
  ASSERT_FALSE(page.empty());
  ASSERT_FALSE(guide.empty());
  const std::set<std::string> synopsis = ManualSynopsis(page);
  EXPECT_EQ(synopsis, GuideSynopsis(guide));

  const std::string plainPage = Plain(page);
  for (Command command :
       {Command::kNone, Command::kEncrypt, Command::kList, Command::kDecrypt, Command::kDelete, Command::kTest,
        Command::kAdd, Command::kMount}) {
    const std::string help = HelpText(command);
    SCOPED_TRACE(help.substr(0, help.find('\n')));
    for (const std::string& option : LongOptions(help)) {
      EXPECT_NE(plainPage.find(option), std::string::npos) << option << " is not in the manual page";
      EXPECT_NE(guide.find(option), std::string::npos) << option << " is not in docs/cli.md";
    }
    // Each usage line of a command's help is a line of the synopsis.
    for (const std::string& line : Lines(help)) {
      std::smatch usage;
      if (command != Command::kNone && std::regex_match(line, usage, std::regex(R"((?:Usage:|      ) (tvx .*))"))) {
        EXPECT_EQ(synopsis.count(usage[1].str()), 1u) << usage[1].str();
      }
    }
  }
  // The help points at the installed manual, not at a file of the source tree; tvx.exe has none
  // and no locale, and asks on the console.
  const std::string general = HelpText(Command::kNone);
  EXPECT_EQ(general.find("docs/"), std::string::npos);
#ifdef _WIN32
  for (const char* linuxOnly : {"man tvx", "locale", "terminal"}) {
    EXPECT_EQ(general.find(linuxOnly), std::string::npos) << linuxOnly;
  }
  EXPECT_NE(general.find("the console"), std::string::npos);
  EXPECT_NE(general.find("UTF-8"), std::string::npos);
#else
  EXPECT_NE(general.find("man tvx"), std::string::npos);
  EXPECT_NE(general.find("locale's character set"), std::string::npos);
#endif
}

// The text with every run of white space one blank, so that texts wrapped differently compare.
std::string Collapsed(const std::string& text) {
  return std::regex_replace(text, std::regex(R"(\s+)"), " ");
}

// Each option's description lives in the option table; the help of every command that takes it,
// the manual page and docs/cli.md say it in those words.
TEST(ManualTest, EveryOptionIsDescribedInTheTablesWords) {
  const std::string page = Collapsed(Plain(Read("docs/man/tvx.1")));
  const std::string guide = Collapsed(Read("docs/cli.md"));
  for (const OptionRow& row : OptionTable()) {
    SCOPED_TRACE(row.longName);
    const std::string description = Collapsed(row.description);
    EXPECT_NE(page.find(description), std::string::npos) << "the manual page does not say: " << description;
    EXPECT_NE(guide.find(description), std::string::npos) << "docs/cli.md does not say: " << description;
    for (const CommandRow& command : CommandTable()) {
      if ((row.commands & BitOf(command.command)) == 0) continue;
      EXPECT_NE(Collapsed(HelpText(command.command)).find(description), std::string::npos)
          << CommandName(command.command) << " --help does not say: " << description;
    }
  }
}

// Limits that hold for the classic format alone are never stated as if they held for both.
TEST(ManualTest, TheClassicPasswordLimitIsNamedWithTheSealedOne) {
  const std::pair<const char*, std::string> texts[] = {
      {"tvx.1", Collapsed(Plain(Read("docs/man/tvx.1")))},
      {"cli.md", Collapsed(Read("docs/cli.md"))},
      {"--help", Collapsed(HelpText(Command::kEncrypt))},
  };
  for (const auto& [name, text] : texts) {
    for (std::size_t at = text.find("16 characters"); at != std::string::npos; at = text.find("16 characters", at + 1)) {
      EXPECT_NE(text.substr(at, 60).find("256"), std::string::npos) << name << ": " << text.substr(at, 60);
    }
    EXPECT_EQ(text.find("temporary archive is made"), std::string::npos) << name;
  }
}

// The README says what the program is before any command, gives the quick test run beside the
// full one, and shows tvx in examples that tvx accepts as they stand.
TEST(ManualTest, TheReadmeOpensWithWhatItIsAndShowsTvxAtWork) {
  const std::vector<std::string> lines = Lines(Read("README.md"));
  ASSERT_GT(lines.size(), 3u);
  EXPECT_EQ(lines[0], "# TVXEncode");
  EXPECT_EQ(lines[2].rfind("TVXEncode (the Talvix file encryptor)", 0), 0u) << lines[2];
  std::size_t firstFence = 0;
  while (firstFence < lines.size() && lines[firstFence].rfind("```", 0) != 0) ++firstFence;
  std::string opening;
  for (std::size_t i = 0; i < firstFence; ++i) opening += lines[i] + " ";
  EXPECT_NE(opening.find("is for"), std::string::npos) << "the opening says who the program is for";

  bool quick = false;
  int examples = 0;
  for (const std::string& line : lines) {
    if (line.rfind("scripts/test.sh --quick", 0) == 0) quick = true;
    if (line.rfind("tvx ", 0) != 0) continue;
    ++examples;
    std::istringstream words(line.substr(4, line.find('#') - 4));
    std::vector<std::string> args;
    for (std::string word; words >> word;) {
      if (word == "|") break;
      args.push_back(word);
    }
    const ParseResult parsed = ParseArguments(args);
    EXPECT_TRUE(parsed.ok()) << line << ": " << parsed.error;
  }
  EXPECT_TRUE(quick);
  EXPECT_EQ(examples, 5);
  EXPECT_NE(Read("scripts/test.sh").find("--quick"), std::string::npos);
}

}  // namespace
}  // namespace tvx::cli
