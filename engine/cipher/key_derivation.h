// Turns a password into the key and IV of the classic container format.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "platform/secrets.h"

namespace tvx {

struct KeyAndIv {
  std::array<std::uint8_t, 16> key;
  std::array<std::uint8_t, 16> iv;

  // The key holds the password's bytes.
  ~KeyAndIv() { platform::WipeMemory(key.data(), key.size()); }
};

// `password` is narrow text. Leading and trailing spaces are removed, at most 16 bytes are kept
// (a cut may split a double-byte character) and laid over kKeyPattern; the IV is kIvPattern.
KeyAndIv DeriveKeyAndIv(std::string_view password);

// Removes leading and trailing space characters (0x20 only).
std::string_view TrimSpaces(std::string_view text);

}  // namespace tvx
