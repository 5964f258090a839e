// How a password becomes the key and IV.
#include "engine/cipher/key_derivation.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/settings.h"

namespace tvx {
namespace {

TEST(KeyDerivationTest, PatternsAreFixedAndDistinct) {
  // Changing either value would make every existing container unreadable.
  const std::array<std::uint8_t, 16> key = {0x3a, 0x7f, 0x1c, 0x92, 0xd4, 0xe8, 0x5b, 0x06,
                                            0x9c, 0x21, 0xf3, 0xad, 0x5b, 0x6e, 0x84, 0x17};
  const std::array<std::uint8_t, 16> iv = {0x81, 0xc4, 0xe2, 0xf9, 0x0b, 0x5d, 0x7a, 0x36,
                                           0xe7, 0x93, 0x2c, 0x48, 0x6f, 0xa1, 0x5d, 0xb0};
  EXPECT_EQ(kKeyPattern, key);
  EXPECT_EQ(kIvPattern, iv);
}

TEST(KeyDerivationTest, PasswordLaidOverPattern) {
  KeyAndIv k = DeriveKeyAndIv("abc");
  EXPECT_EQ(k.key[0], 'a');
  EXPECT_EQ(k.key[2], 'c');
  for (int i = 3; i < 16; ++i) EXPECT_EQ(k.key[i], kKeyPattern[i]) << i;
  EXPECT_EQ(k.iv, kIvPattern);
  EXPECT_EQ(DeriveKeyAndIv("").key, kKeyPattern);
}

TEST(KeyDerivationTest, EquivalentPasswords) {
  struct Case {
    std::string a, b;
  } same[] = {
      {"secret", "  secret  "},
      {"secret", " secret"},
      {"0123456789abcdef", "0123456789abcdefXYZ"},
      {"0123456789abcdef", "  0123456789abcdef-and-more "},
      // The pattern shows through: one more byte equal to the pattern's byte changes nothing.
      {"abc", std::string("abc") + static_cast<char>(kKeyPattern[3])},
      {"", "    "},
  };
  for (const auto& c : same) EXPECT_EQ(DeriveKeyAndIv(c.a).key, DeriveKeyAndIv(c.b).key) << c.a << "|" << c.b;

  // Inner spaces and other blanks are part of the password.
  EXPECT_NE(DeriveKeyAndIv("se cret").key, DeriveKeyAndIv("secret").key);
  EXPECT_NE(DeriveKeyAndIv("secret\t").key, DeriveKeyAndIv("secret").key);
}

TEST(KeyDerivationTest, CutMaySplitADoubleByteCharacter) {
  // 15 ASCII bytes and then a two-byte GB18030 character: only its first byte is kept.
  std::string password = std::string(15, 'x') + "\xD6\xD0";
  KeyAndIv k = DeriveKeyAndIv(password);
  EXPECT_EQ(k.key[15], 0xD6);
  EXPECT_EQ(k.key, DeriveKeyAndIv(std::string(15, 'x') + "\xD6").key);
}

}  // namespace
}  // namespace tvx
