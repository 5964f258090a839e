// Writes the tables of tvx.exe's GB18030 converter (gb18030_tables.h) from the C library's iconv
// on the machine that builds it, so that tvx.exe turns every character into the same bytes as tvx
// on Linux does. A program for the build machine: g++ gb18030_table_generator.cpp && ./a.out OUT
#include <iconv.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

iconv_t g_decode;
iconv_t g_encode;

// The code point of one GB18030 sequence, or -1 when it is none.
long Decode(const unsigned char* bytes, std::size_t size) {
  iconv(g_decode, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(const_cast<unsigned char*>(bytes));
  std::size_t inLeft = size;
  std::uint32_t cp = 0;
  char* out = reinterpret_cast<char*>(&cp);
  std::size_t outLeft = sizeof cp;
  if (iconv(g_decode, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 || outLeft != 0) {
    return -1;
  }
  return static_cast<long>(cp);
}

// The GB18030 bytes of one code point; empty when it has none.
std::string Encode(std::uint32_t cp) {
  iconv(g_encode, nullptr, nullptr, nullptr, nullptr);
  char* in = reinterpret_cast<char*>(&cp);
  std::size_t inLeft = sizeof cp;
  char bytes[8];
  char* out = bytes;
  std::size_t outLeft = sizeof bytes;
  if (iconv(g_encode, &in, &inLeft, &out, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0) return {};
  return std::string(bytes, out);
}

std::uint32_t Linear(const std::string& b) {
  auto u = [&](int i) { return static_cast<std::uint32_t>(static_cast<unsigned char>(b[i])); };
  return (((u(0) - 0x81) * 10 + (u(1) - 0x30)) * 126 + (u(2) - 0x81)) * 10 + (u(3) - 0x30);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s OUTPUT\n", argv[0]);
    return 2;
  }
  g_decode = iconv_open("UTF-32LE", "GB18030");
  g_encode = iconv_open("GB18030", "UTF-32LE");
  if (g_decode == reinterpret_cast<iconv_t>(-1) || g_encode == reinterpret_cast<iconv_t>(-1)) {
    std::perror("iconv_open");
    return 1;
  }
  std::FILE* out = std::fopen(argv[1], "w");
  if (!out) {
    std::perror(argv[1]);
    return 1;
  }
  std::fprintf(out,
               "// Made by gb18030_table_generator.cpp from the build machine's iconv; not edited by hand.\n"
               "#pragma once\n\n#include <cstdint>\n\nnamespace tvx::platform::gb18030 {\n\n");
  // Two-byte sequences: lead 0x81..0xFE, trail 0x40..0x7E or 0x80..0xFE; 0 where none is defined.
  std::fprintf(out, "inline constexpr std::uint32_t kTwoByte[126 * 190] = {");
  int column = 0;
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      const long cp = Decode(bytes, 2);
      std::fprintf(out, "%s0x%04lX,", column++ % 12 == 0 ? "\n    " : " ", cp < 0 ? 0L : cp);
    }
  }
  std::fprintf(out, "\n};\n\n");
  // Four-byte sequences of the BMP (linear numbers 0 to 39419), as runs where the linear number
  // and the code point both go up by one.
  struct Run {
    std::uint32_t linear, cp, length;
  };
  std::vector<Run> runs;
  std::vector<long> fourByteOf(0x10000, -1);
  for (std::uint32_t linear = 0; linear < 39420; ++linear) {
    const unsigned char bytes[4] = {static_cast<unsigned char>(0x81 + linear / 12600),
                                    static_cast<unsigned char>(0x30 + linear / 1260 % 10),
                                    static_cast<unsigned char>(0x81 + linear / 10 % 126),
                                    static_cast<unsigned char>(0x30 + linear % 10)};
    const long cp = Decode(bytes, 4);
    if (cp < 0) continue;
    if (cp > 0xFFFF) {
      std::fprintf(stderr, "four-byte BMP sequence %u beyond the BMP\n", linear);
      return 1;
    }
    if (fourByteOf[cp] < 0) fourByteOf[cp] = linear;
    const std::uint32_t c = static_cast<std::uint32_t>(cp);
    if (!runs.empty() && runs.back().linear + runs.back().length == linear && runs.back().cp + runs.back().length == c) {
      ++runs.back().length;
    } else {
      runs.push_back({linear, c, 1});
    }
  }
  std::fprintf(out, "struct FourByteRun {\n  std::uint32_t linear, codePoint, length;\n};\n\n");
  std::fprintf(out, "inline constexpr FourByteRun kFourByteRuns[] = {\n");
  for (const Run& r : runs) std::fprintf(out, "    {%u, 0x%04X, %u},\n", r.linear, r.cp, r.length);
  std::fprintf(out, "};\n\n");
  const std::uint32_t supplementaryStart = Linear(Encode(0x10000));
  // The planes above the BMP follow one formula; it is checked here against iconv.
  
  for (std::uint32_t cp : {0x10000u, 0x10401u, 0x20000u, 0x2A6D6u, 0x10FFFFu}) {
    const std::string bytes = Encode(cp);
    if (bytes.size() != 4 || Linear(bytes) != supplementaryStart + (cp - 0x10000)) {
      std::fprintf(stderr, "U+%X is not where the formula puts it\n", cp);
      return 1;
    }
  }
  std::fprintf(out, "// U+10000 and above: linear number kSupplementaryStart + (code point - 0x10000).\n");
  std::fprintf(out, "inline constexpr std::uint32_t kSupplementaryStart = %u;\n\n", supplementaryStart);
  // The converter encodes a character by its two-byte sequence when one decodes to it (the last
  // in table order), else by its four-byte one; where iconv encodes otherwise, the bytes it gives
  // are listed (length 0: iconv encodes it not at all).
  std::vector<long> twoByteOf(0x110000, -1);
  for (int lead = 0x81; lead <= 0xFE; ++lead) {
    for (int trail = 0x40; trail <= 0xFE; ++trail) {
      if (trail == 0x7F) continue;
      const unsigned char bytes[2] = {static_cast<unsigned char>(lead), static_cast<unsigned char>(trail)};
      const long cp = Decode(bytes, 2);
      if (cp >= 0) twoByteOf[cp] = lead << 8 | trail;
    }
  }
  std::fprintf(out, "struct EncodeException {\n  std::uint32_t codePoint;\n  std::uint8_t length;\n  std::uint8_t bytes[4];\n};\n\n");
  std::fprintf(out, "inline constexpr EncodeException kEncodeExceptions[] = {\n");
  int exceptions = 0;
  for (std::uint32_t cp = 0x80; cp <= 0x10FFFF; ++cp) {
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    std::string ours;
    if (cp > 0xFFFF && twoByteOf[cp] < 0) {
      // The formula, unless a two-byte sequence decodes to the character too.
      const std::uint32_t l = supplementaryStart + (cp - 0x10000);
      ours = {static_cast<char>(0x81 + l / 12600), static_cast<char>(0x30 + l / 1260 % 10),
              static_cast<char>(0x81 + l / 10 % 126), static_cast<char>(0x30 + l % 10)};
    } else if (twoByteOf[cp] >= 0) {
      ours = {static_cast<char>(twoByteOf[cp] >> 8), static_cast<char>(twoByteOf[cp] & 0xFF)};
    } else if (fourByteOf[cp] >= 0) {
      const long l = fourByteOf[cp];
      ours = {static_cast<char>(0x81 + l / 12600), static_cast<char>(0x30 + l / 1260 % 10),
              static_cast<char>(0x81 + l / 10 % 126), static_cast<char>(0x30 + l % 10)};
    }
    const std::string theirs = Encode(cp);
    if (ours == theirs) continue;
    ++exceptions;
    std::fprintf(out, "    {0x%04X, %zu, {", static_cast<unsigned>(cp), theirs.size());
    for (std::size_t i = 0; i < 4; ++i) {
      std::fprintf(out, "%s0x%02X", i ? ", " : "", i < theirs.size() ? static_cast<unsigned char>(theirs[i]) : 0);
    }
    std::fprintf(out, "}},\n");
  }
  if (exceptions == 0) std::fprintf(out, "    {0, 0, {0, 0, 0, 0}},  // none: an entry for U+0000, which is ASCII\n");
  std::fprintf(out, "};\n\n");
  // Single bytes other than ASCII.
  for (int b = 0x80; b <= 0xFF; ++b) {
    const unsigned char byte = static_cast<unsigned char>(b);
    if (Decode(&byte, 1) >= 0) {
      std::fprintf(stderr, "the single byte %02X is a character\n", b);
      return 1;
    }
  }
  std::fprintf(out, "}  // namespace tvx::platform::gb18030\n");
  return std::fclose(out) == 0 ? 0 : 1;
}
