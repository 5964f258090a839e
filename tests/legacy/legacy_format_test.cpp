// The pieces of the 2.x format: numbers, marker, key, character positions and output names.
#include "engine/legacy/format.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "engine/legacy/paths.h"
#include "engine/settings.h"
#include "platform/narrow_text.h"
#include "platform/path.h"

namespace tvx {
namespace {

// Any mix of leading "0" and space is skipped, the rest must be digits to the end or the result is
// 0, and the value wraps modulo 2^64, so 2^64 reads as 0 and 2^64 + 1 as 1.
TEST(ParseLegacyNumber, ReadsOnlyPlainDigits) {
  const struct {
    const char* text;
    std::uint64_t value;
  } cases[] = {
      {"", 0},
      {"0000", 0},
      {"   0", 0},
      {"  00012", 12},
      {" 0 0 7", 7},               // zeros and spaces are dropped together
      {"12 ", 0},                  // a trailing space is a non-digit
      {"12a", 0},
      {"-5", 0},
      {"+5", 0},
      {"\t5", 0},                  // only "0" and space lead
      {"18446744073709551615", 18446744073709551615u},
      {"18446744073709551616", 0}, // modulo 2^64
      {"18446744073709551617", 1},
  };
  // Quotes around the text make empty and space-only cases readable in a failure.
  for (const auto& c : cases) EXPECT_EQ(ParseLegacyNumber(c.text), c.value) << '"' << c.text << '"';
}

// Unlike ParseLegacyNumber, leading white space and a sign are accepted, reading stops at the
// first non-digit ("+12x" gives 12), no digits give 0, and too many digits saturate at the int32
// limits instead of wrapping.
TEST(ParseLegacyCount, ReadsLikeASignedDecimal) {
  const struct {
    const char* text;
    std::int32_t value;
  } cases[] = {
      {"                   9", 9}, {"\t +12x", 12}, {"-3", -3},
      {"", 0},                     {"x5", 0},       {"99999999999999999999", 2147483647},
      {"-99999999999999999999", -2147483647 - 1},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseLegacyCount(c.text), c.value) << '"' << c.text << '"';
}

TEST(IsLegacyMarker, ComparesTheTextUpToTheFirstZeroByte) {
  // Copies exactly the marker's 12 bytes; every literal below holds at least 12 with its
  // terminating zero.
  auto check = [](const char* bytes) {
    std::uint8_t marker[12];
    std::memcpy(marker, bytes, 12);
    return IsLegacyMarker(marker);
  };
  // Bytes after the first zero are ignored, here 0xff where the writer puts 0x7f.
  EXPECT_TRUE(check("7064384352\0\xff"));
  EXPECT_FALSE(check("7064345821\0\0"));   // the classic format
  EXPECT_FALSE(check("70643843521\0"));    // the last five characters differ
  EXPECT_FALSE(check("70643\0" "84352\0")); // text ends after five characters
}

TEST(DeriveLegacyKeyAndIv, LaysThePasswordAndTwoZerosOverThePattern) {
  // For example, length 15 gives 15 password bytes and one zero, 17 is cut to its first 16 bytes,
  // and 0 gives two zeros followed by the pattern.
  for (std::size_t length : {0u, 1u, 14u, 15u, 16u, 17u}) {
    const std::string password = std::string("ABCDEFGHIJKLMNOPQ").substr(0, length);
    // The surrounding space, tab, CR and LF are trimmed before the password is laid over the
    // pattern.
    const KeyAndIv keys = DeriveLegacyKeyAndIv(" \t" + password + "\r\n");
    for (std::size_t i = 0; i < 16; ++i) {
      // A password byte, else one of the two zeros right after it, else the pattern byte at the
      // same index.
      const std::uint8_t expected = i < length ? static_cast<std::uint8_t>(password[i])
                                    : i < length + 2 ? 0
                                                     : kKeyPattern[i];
      EXPECT_EQ(keys.key[i], expected) << "length " << length << " byte " << i;
    }
    // The IV is the pattern with its first two bytes zeroed, whatever the password.
    EXPECT_EQ(keys.iv[0], 0);
    EXPECT_EQ(keys.iv[1], 0);
    EXPECT_TRUE(std::equal(keys.iv.begin() + 2, keys.iv.end(), kIvPattern.begin() + 2));
  }
}

std::string Narrow(const std::u16string& text) { return platform::Utf16ToNarrow(text).value(); }

TEST(LegacyText, CountsWideCharactersNotBytes) {
  // Two double-byte characters, one beyond the basic plane (two UTF-16 units), then ASCII.
  const std::string narrow = Narrow(u"文件\U00020000ab") + std::string("\0zz", 3);
  // Positions count UTF-16 units: 文 is 0, 件 is 1, U+20000 takes 2 and 3, a is 4 and b is 5.
  LegacyText text(reinterpret_cast<const std::uint8_t*>(narrow.data()), narrow.size());
  EXPECT_EQ(text.size(), 6u);  // up to the zero byte
  EXPECT_EQ(text.Chars(0, 2), Narrow(u"文件"));
  EXPECT_EQ(text.Chars(2, 2), Narrow(u"\U00020000"));
  EXPECT_EQ(text.Chars(4, 5), "ab");  // clipped at the end of the text
  EXPECT_EQ(text.Chars(9, 5), "");
  // A byte the code page cannot read is one character.
  const std::string broken = "\x80" "a\xff" "b";
  LegacyText brokenText(reinterpret_cast<const std::uint8_t*>(broken.data()), broken.size());
  // Each byte is one position: \x80, a, \xff, b; the literal is split because a hex escape would
  // otherwise swallow the a and b that follow.
  EXPECT_EQ(brokenText.size(), 4u);
  EXPECT_EQ(brokenText.Chars(3, 1), "b");
}

// Folders are kept with either separator and empty or "." parts in the middle are dropped; an
// empty name, a root, drive or share, a ".." part as in these cases, or a name ending without a
// file name gives nullopt.
TEST(LegacyRelativePath, KeepsNamesBelowTheOutputFolder) {
  const struct {
    std::u16string name;
    std::optional<std::u16string> path;
  } cases[] = {
      {u"x.txt", u"x.txt"},
      {u"a\\b\\c\\x.txt", u"a/b/c/x.txt"},
      {u"a/b\\x.txt", u"a/b/x.txt"},
      {u"a\\\\.\\x.txt", u"a/x.txt"},
      {u"..x\\y..", u"..x/y.."},
      {u"数据\\俓.txt", u"数据/俓.txt"},  // the second byte of 俓 is the byte of "\"
      {u"", std::nullopt},
      {u"..\\x.txt", std::nullopt},
      {u"a\\..\\..\\x.txt", std::nullopt},
      {u"a\\..", std::nullopt},
      {u"\\x.txt", std::nullopt},
      {u"/x.txt", std::nullopt},
      {u"C:\\x.txt", std::nullopt},
      {u"C:x.txt", std::nullopt},
      {u"\\\\server\\share\\x.txt", std::nullopt},
      {u"//server/share/x.txt", std::nullopt},
      {u"\\\\?\\C:\\x.txt", std::nullopt},
      {u"a\\", std::nullopt},
      {u"a\\.", std::nullopt},
  };
  for (const auto& c : cases) {
    auto got = LegacyRelativePath(Narrow(c.name));
    if (c.path) {
      std::u16string expected = *c.path;
      // Expected paths use the platform separator, like the result.
      std::replace(expected.begin(), expected.end(), u'/', static_cast<char16_t>(platform::kSeparator));
      EXPECT_EQ(got, Narrow(expected)) << Narrow(c.name);
    } else {
      EXPECT_EQ(got, std::nullopt) << Narrow(c.name);
    }
  }
  // Bytes that are not valid narrow text also give nullopt.
  EXPECT_EQ(LegacyRelativePath("\xff\xff.txt"), std::nullopt);  // not narrow text
}

// Folders come in first-seen order, each parent before its children; "a/b/w.txt" adds nothing new
// and "top.txt" adds no folder.
TEST(LegacyFolderList, ListsEachFolderOnceAfterItsParent) {
  LegacyFolderList folders;
  for (const char* path : {"a/b/c/x.txt", "a/y.txt", "d/e/z.txt", "a/b/w.txt", "top.txt"}) folders.AddFoldersOf(path);
  EXPECT_EQ(folders.folders(), (std::vector<std::string>{"a", "a/b", "a/b/c", "d", "d/e"}));
}

}  // namespace
}  // namespace tvx
