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

}  // namespace
}  // namespace tvx::cli
