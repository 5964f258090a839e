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
}

// Messages quote names through the same escapes once a name holds anything a terminal would obey
// or that hides or reorders text; a plain name, backslash and all, is quoted as it is.
TEST(Quoted, EscapesWhatATerminalWouldObeyOrHide) {
  const struct {
    std::string text;
    std::string quoted;
  } cases[] = {
      {"报告.txt", "\"报告.txt\""},
      {"d2\\same.txt", "\"d2\\same.txt\""},
      {"a\nb", "\"a\\nb\""},
      {"\x1b]0;title\a", "\"\\033]0;title\\a\""},
      {"\xc2\x9b" "2J", "\"\\302\\2332J\""},                        // U+009B, a C1 control
      {"evil\xe2\x80\xae" "txt.exe", "\"evil\\342\\200\\256txt.exe\""},  // U+202E
      {"hid\xe2\x80\x8b" "den", "\"hid\\342\\200\\213den\""},          // U+200B, zero width
      {"caf\xe9", "\"caf\\351\""},                                     // no UTF-8
  };
  for (const auto& c : cases) EXPECT_EQ(Quoted(c.text), c.quoted) << c.text;
}

// Columns as a terminal draws them: emoji take two, combining marks and joiners none, and a
// cut never separates a mark from the letter it belongs to.
TEST(DisplayWidth, CountsEmojiAndCombiningMarksAsTerminalsDo) {
  const struct {
    const char* text;
    std::size_t columns;
  } cases[] = {
      {"abc", 3},
      {"\xF0\x9F\x98\x80", 2},          // U+1F600, an emoji
      {"cafe\xCC\x81", 4},                // "e" and U+0301, a combining acute accent
      {"\xE0\xA4\x95\xE0\xA5\x8D", 1},  // Devanagari KA with its virama
      {"\xE2\x80\x8B", 0},               // U+200B, zero width space
      {"\xEF\xBC\xA1", 2},               // U+FF21, a full-width letter
  };
  for (const auto& c : cases) EXPECT_EQ(DisplayWidth(c.text), c.columns) << c.text;
  EXPECT_EQ(FitToWidth("e\xCC\x81x", 1), "e\xCC\x81");
  EXPECT_EQ(FitToWidth("a\xF0\x9F\x98\x80" "b", 2), "a");
  EXPECT_EQ(PaddedToWidth("\xF0\x9F\x98\x80", 4), "\xF0\x9F\x98\x80  ");
}

// Bytes that are no UTF-8 are shown one by one in octal, and the text after them is kept.
TEST(EscapedForTerminal, WritesBytesThatAreNoUtf8InOctal) {
  EXPECT_FALSE(IsValidUtf8("caf\xe9.txt"));
  EXPECT_EQ(EscapedForTerminal("caf\xe9.txt"), "caf\\351.txt");
  EXPECT_EQ(EscapedForTerminal("\xC0\xAF"), "\\300\\257");  // an overlong "/"
  EXPECT_EQ(EscapedForTerminal("\xED\xA0\x80"), "\\355\\240\\200");  // a surrogate
  EXPECT_TRUE(IsValidUtf8("报告 \xF0\x9F\x98\x80"));
}

TEST(PaddedToWidth, PadsByDisplayColumns) {
  EXPECT_EQ(PaddedToWidth("报告", 6), "报告  ");
  EXPECT_EQ(PaddedToWidth("ab", 4), "ab  ");
  EXPECT_EQ(PaddedToWidth("abcdef", 4), "abcdef");
}

}  // namespace
}  // namespace tvx::cli
