// GB18030 conversions: Chinese text, text outside GBK, and the byte counts fixed-width fields use.
#include "platform/narrow_text.h"

#include <gtest/gtest.h>

namespace tvx::platform {
namespace {

TEST(NarrowTextTest, RoundTrips) {
  struct Case {
    const char* what;
    std::string utf8;
    std::string narrow;
  } cases[] = {
      {"ascii", "report-2026.txt", "report-2026.txt"},
      {"chinese (GBK)", "\xE4\xB8\xAD\xE6\x96\x87.txt", "\xD6\xD0\xCE\xC4.txt"},  // 中文.txt
      {"emoji outside GBK", "\xF0\x9F\x98\x80", "\x94\x39\xFC\x36"},           // U+1F600
      {"euro sign", "\xE2\x82\xAC", "\xA2\xE3"},
      {"empty", "", ""},
  };
  for (const auto& c : cases) {
    auto narrow = Utf8ToNarrow(c.utf8);
    ASSERT_TRUE(narrow) << c.what;
    EXPECT_EQ(*narrow, c.narrow) << c.what;
    EXPECT_EQ(NarrowToUtf8(*narrow), c.utf8) << c.what;
    auto wide = NarrowToUtf16(*narrow);
    ASSERT_TRUE(wide) << c.what;
    EXPECT_EQ(Utf16ToNarrow(*wide), c.narrow) << c.what;
  }
}

TEST(NarrowTextTest, ByteCountsForFieldWidths) {
  // Two bytes per common Chinese character, four outside the BMP: widths count these bytes.
  EXPECT_EQ(Utf8ToNarrow("\xE5\x8A\xA0\xE5\xAF\x86")->size(), 4u);  // 加密
  EXPECT_EQ(Utf8ToNarrow("a\xF0\x9F\x98\x80")->size(), 5u);
  EXPECT_EQ(NarrowToUtf16("\x94\x39\xFC\x36")->size(), 2u);  // a surrogate pair
  EXPECT_EQ(*NarrowToUtf16("\xD6\xD0"), u"\u4E2D");
}

TEST(NarrowTextTest, InvalidInputIsRefused) {
  EXPECT_FALSE(Utf8ToNarrow("\xC3"));         // cut UTF-8 sequence
  EXPECT_FALSE(Utf8ToNarrow("\xFF\xFE"));     // not UTF-8
  EXPECT_FALSE(NarrowToUtf8("\xD6"));         // a lead byte without its trail
  EXPECT_FALSE(Utf16ToNarrow(u"\xD800"));     // a lone surrogate
}

}  // namespace
}  // namespace tvx::platform
