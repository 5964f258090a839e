/*
 * Derives a classic container's key and IV from a password: spaces are trimmed from both ends, and
 * at most 16 bytes are kept and copied over the start of kKeyPattern.
 */
#include "engine/cipher/key_derivation.h"

#include <algorithm>

#include "engine/settings.h"

namespace tvx {

std::string_view TrimSpaces(std::string_view text) {
  size_t first = text.find_first_not_of(' ');
  // Empty or all-space text gives an empty view, so the key stays exactly kKeyPattern.
  if (first == std::string_view::npos) return {};
  size_t last = text.find_last_not_of(' ');
  // For " ab ", first is 1 and last is 2, so the substring of length 2 is "ab".
  return text.substr(first, last - first + 1);
}

KeyAndIv DeriveKeyAndIv(std::string_view password) {
  std::string_view trimmed = TrimSpaces(password);
  if (trimmed.size() > 16) trimmed = trimmed.substr(0, 16);
  KeyAndIv out{kKeyPattern, kIvPattern};
  std::copy(trimmed.begin(), trimmed.end(), out.key.begin());
  return out;
}

}  // namespace tvx
