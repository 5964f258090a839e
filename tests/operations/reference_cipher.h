// AES-128 in counter mode and SHA-256 from a library other than the engine's, for the reference
// container and the test vectors: OpenSSL on Linux, the system's BCrypt on Windows.
#pragma once

#include <string>

namespace tvx::reference {

// `text` encrypted (or decrypted) under the 16-byte `key` with the keystream that starts at the
// 16-byte big-endian counter `iv`. Throws std::runtime_error when the library fails.
std::string Aes128Ctr(const std::string& key, const std::string& iv, const std::string& text);

// The 32-byte SHA-256 digest of `bytes`.
std::string Sha256(const std::string& bytes);

}  // namespace tvx::reference
