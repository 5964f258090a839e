#include <gtest/gtest.h>

#include "cli/text.h"

namespace tvx::cli {
namespace {

TEST(DisplayText, ShowsNarrowTextAsUtf8AndReplacesWhatIsNotGb18030) {
  EXPECT_EQ(DisplayText("\xB1\xA8\xB8\xE6.txt"), "报告.txt");
  EXPECT_EQ(DisplayText("a\xFF" "b\xB1\xA8"), "a\xEF\xBF\xBD" "b报");
  EXPECT_EQ(DisplayText("\xB1"), "\xEF\xBF\xBD");  // cut in the middle of a character
}

TEST(JsonString, EscapesWhatJsonRequires) {
  EXPECT_EQ(JsonString("plain 报告"), "\"plain 报告\"");
  EXPECT_EQ(JsonString("a\"b\\c"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(JsonString(std::string("\n\t\x01\x1f\x7f", 5)), "\"\\n\\t\\u0001\\u001f\\u007f\"");
}

TEST(FitToWidth, CountsWideCharactersTwiceAndNeverSplitsOne) {
  EXPECT_EQ(DisplayWidth("ab报告"), 6u);
  EXPECT_EQ(FitToWidth("ab报告", 5), "ab报");
  EXPECT_EQ(FitToWidth("ab报告", 4), "ab报");
  EXPECT_EQ(FitToWidth("ab报告", 3), "ab");
  EXPECT_EQ(FitToWidth("abc", 10), "abc");
}

TEST(EscapedForTerminal, WritesWhatATerminalWouldObeyAsEscapes) {
  const struct {
    std::string text;
    std::string shown;
  } cases[] = {
      {"plain 报告.txt", "plain 报告.txt"},
      {"a\nb\tc\rd", "a\\nb\\tc\\rd"},
      {"\x1b[31mred\x1b[0m", "\\033[31mred\\033[0m"},
      {"bell\a del\x7f", "bell\\a del\\177"},
      {"\xc2\x9b" "2J", "\\302\\2332J"},                  // U+009B, the one-character CSI
      {"evil\xe2\x80\xae" "txt.exe", "evil\\342\\200\\256txt.exe"},  // U+202E reverses what follows
  };
  for (const auto& c : cases) EXPECT_EQ(EscapedForTerminal(c.text), c.shown) << c.text;
  // A backslash is doubled only where a name may hold one; on Windows it is the separator of the
  // paths that `tvx list` shows, which must read as the paths they are.
#ifdef _WIN32
  EXPECT_EQ(EscapedForTerminal("C:\\data\\报告.txt"), "C:\\data\\报告.txt");
  EXPECT_EQ(EscapedForTerminal("C:\\new\ntab"), "C:\\new\\ntab");
#else
  EXPECT_EQ(EscapedForTerminal("back\\slash"), "back\\\\slash");
#endif
  // Messages quote names the same way once they hold a control character.
  EXPECT_EQ(Quoted("a\nb"), "\"a\\nb\"");
  EXPECT_EQ(Quoted("d2\\same.txt"), "\"d2\\same.txt\"");
}

TEST(PaddedToWidth, PadsByDisplayColumns) {
  EXPECT_EQ(PaddedToWidth("报告", 6), "报告  ");
  EXPECT_EQ(PaddedToWidth("ab", 4), "ab  ");
  EXPECT_EQ(PaddedToWidth("abcdef", 4), "abcdef");
}

}  // namespace
}  // namespace tvx::cli
