// AES-128 (forward transform only) in counter mode: the cipher of every container.
// An AesContext is a plain value owned by one operation; the tables are constant, so any number
// of threads may each use their own context.
#pragma once

#include <cstdint>

#include "platform/secrets.h"

namespace tvx {

struct AesContext {
  std::uint32_t roundKeys[44];  // FIPS-197 key schedule of a 128-bit key: 11 round keys of 4 words
  std::uint8_t counter[16];     // encrypting this block gives the next 16 keystream bytes

  // The round keys give the key back: they do not outlive the context.
  ~AesContext() { platform::WipeMemory(this, sizeof *this); }
};

// Expands `key` and starts a new keystream at `iv`, whatever the context held before.
void AesInit(AesContext& context, const std::uint8_t key[16], const std::uint8_t iv[16]);

// XORs the keystream onto `input` into `output` (which may be the same buffer). Always works in
// whole 16-byte blocks: both buffers need room for ceil(length / 16) * 16 bytes, and the unused
// keystream bytes of a last partial block are lost. A length of 0 or less does nothing.
void AesCtrApply(AesContext& context, std::uint8_t* output, const std::uint8_t* input,
                 std::int32_t length);

// `size` rounded up to whole 16-byte blocks: how many bytes the cipher works on for `size` bytes.
template <typename Size>
constexpr Size PaddedToBlocks(Size size) {
  return (size + 15) / 16 * 16;
}

// Encrypts one block with the expanded key (FIPS-197 Cipher), for tests and the CTR loop.
void AesEncryptBlock(const AesContext& context, const std::uint8_t in[16], std::uint8_t out[16]);

}  // namespace tvx
