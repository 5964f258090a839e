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
      {"first four-byte character", "\xC2\x80", "\x81\x30\x81\x30"},        // U+0080
      {"last BMP character", "\xEF\xBF\xBF", "\x84\x31\xA4\x39"},          // U+FFFF
      {"first beyond the BMP", "\xF0\x90\x80\x80", "\x90\x30\x81\x30"},   // U+10000
      {"last character", "\xF4\x8F\xBF\xBF", "\xE3\x32\x9A\x35"},         // U+10FFFF
      {"trail byte of a backslash", "\xE6\xA2\x8A", "\x97\x5C"},            // U+688A
      {"empty", "", ""},
      {"control characters and DEL", std::string("\x01\t\0\x1F\x7F", 5), std::string("\x01\t\0\x1F\x7F", 5)},
      {"ascii then one character beyond it", "name~\x7F\xC2\x80", "name~\x7F\x81\x30\x81\x30"},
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

// Every character comes back from its narrow form, which decodes to it alone. The private use
// area is left out: revisions of GB18030 moved characters out of it, and some of its code points
// have no narrow form now.
TEST(NarrowTextTest, EveryCharacterRoundTrips) {
  std::u16string all;
  for (char32_t cp = 1; cp <= 0x10FFFF; ++cp) {
    if ((cp >= 0xD800 && cp <= 0xDFFF) || (cp >= 0xE000 && cp <= 0xF8FF)) continue;
    if (cp < 0x10000) {
      all += static_cast<char16_t>(cp);
    } else {
      all += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      all += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    }
  }
  const std::optional<std::string> narrow = Utf16ToNarrow(all);
  ASSERT_TRUE(narrow);
  EXPECT_EQ(NarrowToUtf16(*narrow), all);
  const std::optional<std::string> utf8 = NarrowToUtf8(*narrow);
  ASSERT_TRUE(utf8);
  EXPECT_EQ(Utf8ToNarrow(*utf8), narrow);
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
  EXPECT_FALSE(Utf16ToNarrow(u"\xDC00" u"a"));  // a lone low surrogate
  EXPECT_FALSE(Utf8ToNarrow("\xED\xA0\x80"));   // a surrogate in UTF-8
  EXPECT_FALSE(Utf8ToNarrow("\xC0\xAF"));       // an overlong "/"
  EXPECT_FALSE(NarrowToUtf8("\x80"));         // no single byte above ASCII
  EXPECT_FALSE(NarrowToUtf8("\xFF"));
  EXPECT_FALSE(NarrowToUtf8("\x81\x30"));     // a four-byte sequence cut short
  EXPECT_FALSE(NarrowToUtf8("\x81\x30\x81"));
  EXPECT_FALSE(NarrowToUtf8("\xE3\x32\x9A\x36"));  // past U+10FFFF
  EXPECT_EQ(NarrowToUtf8Shown("a\xD6 \xD6\xD0"), "a\xEF\xBF\xBD \xE4\xB8\xAD");  // U+FFFD, then 中
}

}  // namespace
}  // namespace tvx::platform
