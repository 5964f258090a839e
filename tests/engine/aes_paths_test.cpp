// The hardware keystream paths give the same bytes as the table-driven transform.
#include "engine/cipher/aes_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace tvx::detail {
namespace {

// Keeps the order kTable, kAesNi, kVaes and drops the paths that AesPathAvailable rejects on this
// processor.
std::vector<AesPath> AvailablePaths() {
  std::vector<AesPath> paths;
  for (AesPath p : {AesPath::kTable, AesPath::kAesNi, AesPath::kVaes}) {
    if (AesPathAvailable(p)) paths.push_back(p);
  }
  return paths;
}

// Every available path must reproduce the first block of the published AES-128 counter-mode
// vector, starting from a fresh context.
TEST(AesPathsTest, EveryPathReproducesNistCtrVector) {
  const std::uint8_t key[16] = {0x2b, 0x7e, 0x15, 0x16, 0x28, 0xae, 0xd2, 0xa6,
                                0xab, 0xf7, 0x15, 0x88, 0x09, 0xcf, 0x4f, 0x3c};
  std::uint8_t counter[16];
  // The counter bytes are 0xf0 through 0xff.
  for (int i = 0; i < 16; ++i) counter[i] = static_cast<std::uint8_t>(0xf0 + i);
  const std::uint8_t first[16] = {0x87, 0x4d, 0x61, 0x91, 0xb6, 0x20, 0xe3, 0x26,
                                  0x1b, 0xef, 0x68, 0x64, 0x99, 0x0d, 0xb6, 0xce};
  const std::uint8_t plain[16] = {0x6b, 0xc1, 0xbe, 0xe2, 0x2e, 0x40, 0x9f, 0x96,
                                  0xe9, 0x3d, 0x7e, 0x11, 0x73, 0x93, 0x17, 0x2a};
  for (AesPath path : AvailablePaths()) {
    AesContext context;
    AesInit(context, key, counter);
    std::uint8_t out[16];
    AesCtrApplyWith(path, context, out, plain, 16);
    EXPECT_EQ(0, std::memcmp(out, first, 16)) << static_cast<int>(path);
  }
}

TEST(AesPathsTest, HardwareMatchesTableOnRandomInputs) {
  auto paths = AvailablePaths();
  // With fewer than two paths there is nothing to compare.
  if (paths.size() < 2) GTEST_SKIP() << "no AES instructions on this processor";
  // A fixed seed gives every run the same keys, counters and inputs.
  std::mt19937 rng(20261216);
  auto randomBytes = [&](std::uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) p[i] = static_cast<std::uint8_t>(rng());
  };
  // The lengths sit around one block, around 128 bytes (eight blocks), around a page, and at a
  // long run with a tail.
  const std::int32_t lengths[] = {0, 1, 15, 16, 17, 112, 127, 128, 129, 255, 256, 4095, 4096, 4097, 65536 + 33};
  for (int trial = 0; trial < 40; ++trial) {
    std::uint8_t key[16], iv[16];
    randomBytes(key, 16);
    randomBytes(iv, 16);
    // Counters near a carry, and the all-0xFF wrap, inside the runs of eight.
    if (trial % 4 == 1) std::memset(iv + 12, 0xFF, 4);
    if (trial % 4 == 2) std::memset(iv, 0xFF, 16);
    if (trial % 4 == 3) {
      std::memset(iv + 8, 0xFF, 8);
      iv[15] = 0xFA;
    }
    std::int32_t length = lengths[trial % std::size(lengths)];
    // Whole blocks are written, so a length of 17 writes 32 bytes. The 48 spare bytes cover that
    // rounding and also let the 32-byte second call run when the length is 0.
    std::vector<std::uint8_t> input(static_cast<size_t>(length) + 48);  // room for whole blocks and the second call
    randomBytes(input.data(), input.size());

    AesContext reference;
    AesInit(reference, key, iv);
    // expected and out both start zeroed, so bytes beyond the blocks actually written must stay
    // zero in both.
    std::vector<std::uint8_t> expected(input.size());
    AesCtrApplyTable(reference, expected.data(), input.data(), length);
    // A second call continues the stream.
    AesCtrApplyTable(reference, expected.data(), expected.data(), 32);

    for (AesPath path : paths) {
      AesContext context;
      AesInit(context, key, iv);
      std::vector<std::uint8_t> out(input.size());
      AesCtrApplyWith(path, context, out.data(), input.data(), length);
      // The second call works in place over the first 32 bytes, the same as the reference.
      AesCtrApplyWith(path, context, out.data(), out.data(), 32);
      EXPECT_EQ(out, expected) << "path " << static_cast<int>(path) << " length " << length;
      // The final counter must match as well as the bytes, which catches a path that skips or
      // repeats a block across calls.
      EXPECT_EQ(0, std::memcmp(context.counter, reference.counter, 16)) << static_cast<int>(path);
    }
  }
}

}  // namespace
}  // namespace tvx::detail
