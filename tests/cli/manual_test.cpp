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
  for (Command command : {Command::kNone, Command::kEncrypt, Command::kList, Command::kDecrypt, Command::kDelete}) {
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

}  // namespace
}  // namespace tvx::cli
