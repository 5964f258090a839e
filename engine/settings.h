// Fixed values every build shares. Containers written by one build open in every other only
// while these never change.
#pragma once

#include <array>
#include <cstdint>

namespace tvx {

namespace detail {
// Lays four 32-bit words out big-endian into 16 bytes.
constexpr std::array<std::uint8_t, 16> PatternFromWords(std::uint32_t w0, std::uint32_t w1,
                                                        std::uint32_t w2, std::uint32_t w3) {
  std::array<std::uint8_t, 16> out{};
  const std::uint32_t words[4] = {w0, w1, w2, w3};
  for (int i = 0; i < 4; ++i) {
    for (int b = 0; b < 4; ++b) out[4 * i + b] = static_cast<std::uint8_t>(words[i] >> (24 - 8 * b));
  }
  return out;
}
}  // namespace detail

// The 16 bytes the password is laid over to form the key.
inline constexpr std::array<std::uint8_t, 16> kKeyPattern =
    detail::PatternFromWords(0x3A7F1C92u, 0xD4E85B06u, 0x9C21F3ADu, 0x5B6E8417u);
// The IV every keystream starts from.
inline constexpr std::array<std::uint8_t, 16> kIvPattern =
    detail::PatternFromWords(0x81C4E2F9u, 0x0B5D7A36u, 0xE7932C48u, 0x6FA15DB0u);

}  // namespace tvx
