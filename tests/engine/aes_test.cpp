// The block transform and counter mode against published vectors, and the stream rules callers
// rely on (carries, wrap, split calls, whole blocks).
#include "engine/cipher/aes.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

namespace tvx {
namespace {

// Decodes pairs of hex digits; an odd trailing digit is dropped. A pair that starts with a non-hex
// character makes std::stoi throw.
std::vector<std::uint8_t> Hex(const std::string& hex) {
  std::vector<std::uint8_t> out;
  for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  return out;
}

// AesInit takes raw pointers, so both vectors must hold at least 16 bytes.
AesContext Init(const std::vector<std::uint8_t>& key, const std::vector<std::uint8_t>& counter) {
  AesContext context;
  AesInit(context, key.data(), counter.data());
  return context;
}

// With the test block as the counter and zero input, the first output block is the block transform
// of that block. This lets a block-cipher vector check the transform through counter mode.
TEST(AesTest, Fips197AppendixC1AsFirstKeystreamBlock) {
  auto key = Hex("000102030405060708090a0b0c0d0e0f");
  auto plain = Hex("00112233445566778899aabbccddeeff");
  AesContext context = Init(key, plain);
  std::vector<std::uint8_t> zeros(32, 0), out(32);
  AesCtrApply(context, out.data(), zeros.data(), 32);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 16), Hex("69c4e0d86a7b0430d8cdb78070b4c55a"));

  // The second block is the encryption of the same block plus 1 (which carries: ...eeff + 1).
  auto next = Hex("00112233445566778899aabbccddef00");
  AesContext single = Init(key, plain);
  std::uint8_t expected[16];
  AesEncryptBlock(single, next.data(), expected);
  EXPECT_EQ(0, std::memcmp(out.data() + 16, expected, 16));
}

TEST(AesTest, NistSp80038aF51CtrAes128) {
  auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  auto counter = Hex("f0f1f2f3f4f5f6f7f8f9fafbfcfdfeff");
  auto plain = Hex(
      "6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"
      "30c81c46a35ce411e5fbc1191a0a52eff69f2445df4f9b17ad2b417be66c3710");
  auto cipher = Hex(
      "874d6191b620e3261bef6864990db6ce9806f66b7970fdff8617187bb9fffdff"
      "5ae4df3edbd5d35e5b4f09020db03eab1e031dda2fbe03d1792170a0f3009cee");
  AesContext context = Init(key, counter);
  std::vector<std::uint8_t> out(64);
  AesCtrApply(context, out.data(), plain.data(), 64);
  EXPECT_EQ(out, cipher);

  // Decryption is the same operation with a fresh context, here in place.
  AesContext again = Init(key, counter);
  AesCtrApply(again, out.data(), out.data(), 64);
  EXPECT_EQ(out, plain);
}

// The counter is a 128-bit big-endian number, so one block's increment carries from byte 15 toward
// byte 0. For example, ...00ff becomes ...0100, and all 0xff wraps to zero.
TEST(AesTest, CounterCarriesAndWraps) {
  struct Case {
    std::string start, afterOne;
  } cases[] = {
      {"000000000000000000000000000000ff", "00000000000000000000000000000100"},
      {"0000000000000000000000000000fffe", "0000000000000000000000000000ffff"},
      {"00000000000000000000000000ffffff", "00000000000000000000000001000000"},
      {"7fffffffffffffffffffffffffffffff", "80000000000000000000000000000000"},
      {"ffffffffffffffffffffffffffffffff", "00000000000000000000000000000000"},
  };
  auto key = Hex("2b7e151628aed2a6abf7158809cf4f3c");
  for (const auto& c : cases) {
    AesContext context = Init(key, Hex(c.start));
    // Zero input gives the keystream; only the counter is checked afterwards.
    std::uint8_t buffer[16] = {};
    AesCtrApply(context, buffer, buffer, 16);
    EXPECT_EQ(std::vector<std::uint8_t>(context.counter, context.counter + 16), Hex(c.afterOne)) << c.start;
  }
}

TEST(AesTest, SplitCallsContinueTheStream) {
  auto key = Hex("000102030405060708090a0b0c0d0e0f");
  auto iv = Hex("fffffffffffffffffffffffffffffffe");  // the split crosses the wrap
  std::vector<std::uint8_t> plain(48);
  for (size_t i = 0; i < plain.size(); ++i) plain[i] = static_cast<std::uint8_t>(i * 7);

  AesContext whole = Init(key, iv);
  std::vector<std::uint8_t> one(48);
  AesCtrApply(whole, one.data(), plain.data(), 48);

  AesContext split = Init(key, iv);
  std::vector<std::uint8_t> two(48);
  // The split comes after one block, so the second call crosses from ...ff to zero.
  AesCtrApply(split, two.data(), plain.data(), 16);
  AesCtrApply(split, two.data() + 16, plain.data() + 16, 32);
  EXPECT_EQ(one, two);
  // The stream matches only if the counter also ends at the same value.
  EXPECT_EQ(0, std::memcmp(whole.counter, split.counter, 16));
}

TEST(AesTest, PartialLengthUsesWholeBlocks) {
  auto key = Hex("000102030405060708090a0b0c0d0e0f");
  auto iv = Hex("00000000000000000000000000000000");
  AesContext context = Init(key, iv);
  std::vector<std::uint8_t> in(64, 0), out(64, 0xAA);
  // 47 bytes round up to three whole blocks, so callers' buffers must hold the rounded-up length.
  AesCtrApply(context, out.data(), in.data(), 47);
  // 48 bytes written, the 49th untouched, and the counter advanced by three.
  AesContext reference = Init(key, iv);
  std::vector<std::uint8_t> expected(48);
  AesCtrApply(reference, expected.data(), in.data(), 48);
  EXPECT_EQ(std::vector<std::uint8_t>(out.begin(), out.begin() + 48), expected);
  EXPECT_EQ(out[48], 0xAA);
  // The counter started at zero, so three blocks leave only its last byte at 3.
  EXPECT_EQ(context.counter[15], 3);
}

// Zero and negative lengths return before touching the output or the context; the whole context is
// compared byte for byte.
TEST(AesTest, NonPositiveLengthChangesNothing) {
  auto key = Hex("000102030405060708090a0b0c0d0e0f");
  auto iv = Hex("0102030405060708090a0b0c0d0e0f10");
  for (std::int32_t length : {0, -1, -16}) {
    AesContext context = Init(key, iv);
    AesContext before = context;
    std::uint8_t in[16] = {1, 2, 3}, out[16] = {9, 9, 9};
    AesCtrApply(context, out, in, length);
    EXPECT_EQ(0, std::memcmp(&before, &context, sizeof context)) << length;
    EXPECT_EQ(out[0], 9);
  }
}

// AesInit on a used context starts the stream over, so the same 32 bytes of keystream come out
// again.
TEST(AesTest, InitRewindsAnUsedContext) {
  auto key = Hex("000102030405060708090a0b0c0d0e0f");
  auto iv = Hex("00000000000000000000000000000000");
  AesContext context = Init(key, iv);
  std::uint8_t a[32] = {}, b[32] = {};
  AesCtrApply(context, a, a, 32);
  AesInit(context, key.data(), iv.data());
  AesCtrApply(context, b, b, 32);
  EXPECT_EQ(0, std::memcmp(a, b, 32));
}

}  // namespace
}  // namespace tvx
