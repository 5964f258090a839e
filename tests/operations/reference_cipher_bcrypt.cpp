// Counter mode over the system's AES (BCrypt has no counter mode of its own): the counter blocks
// are encrypted in ECB mode and laid over the text. SHA-256 from the system too.
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#include <bcrypt.h>

#include <stdexcept>

#include "reference_cipher.h"

namespace tvx::reference {
namespace {

// BCrypt reports failure as a negative NTSTATUS, so zero and the positive informational codes
// pass.
void Check(NTSTATUS status) {
  if (status < 0) throw std::runtime_error("BCrypt failed");
}

}  // namespace

std::string Aes128Ctr(const std::string& key, const std::string& iv, const std::string& text) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  Check(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_AES_ALGORITHM, nullptr, 0));
  BCRYPT_KEY_HANDLE handle = nullptr;
  // Text length rounded up to whole 16-byte blocks, for example 20 → 32 and 0 → 0; the extra
  // keystream bytes are never used, because the XOR below stops at the text's length.
  std::string counters(text.size() / 16 * 16 + (text.size() % 16 ? 16 : 0), '\0');
  std::string counter = iv;
  for (std::size_t at = 0; at < counters.size(); at += 16) {
    counters.replace(at, 16, counter);
    // Adds one to the counter as a 128-bit big-endian number: the last byte first, carrying left
    // while a byte wraps to zero, so …00 FF becomes …01 00 and all FF bytes become all zeros.
    for (int i = 15; i >= 0 && ++reinterpret_cast<unsigned char&>(counter[i]) == 0; --i) {
    }
  }
  std::string stream(counters.size(), '\0');
  try {
    // ECB encrypts each counter block on its own, which is exactly the counter-mode keystream.
    Check(BCryptSetProperty(algorithm, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_ECB)),
                            sizeof(BCRYPT_CHAIN_MODE_ECB), 0));
    Check(BCryptGenerateSymmetricKey(algorithm, &handle, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(key.data())),
                                     static_cast<ULONG>(key.size()), 0));
    ULONG written = 0;
    // The input is whole blocks and no padding flag is passed, so the output fills `stream`
    // exactly.
    Check(BCryptEncrypt(handle, reinterpret_cast<PUCHAR>(counters.data()), static_cast<ULONG>(counters.size()), nullptr,
                        nullptr, 0, reinterpret_cast<PUCHAR>(stream.data()), static_cast<ULONG>(stream.size()), &written, 0));
  } catch (...) {
    // The key exists only if its generation got that far; the provider is closed in every case
    // before rethrowing.
    if (handle) BCryptDestroyKey(handle);
    BCryptCloseAlgorithmProvider(algorithm, 0);
    throw;
  }
  BCryptDestroyKey(handle);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  std::string out = text;
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = static_cast<char>(out[i] ^ stream[i]);
  return out;
}

std::string Sha256(const std::string& bytes) {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  Check(BCryptOpenAlgorithmProvider(&algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0));
  std::string digest(32, '\0');
  // The status is kept so that the provider is closed before Check may throw.
  const NTSTATUS status = BCryptHash(algorithm, nullptr, 0, reinterpret_cast<PUCHAR>(const_cast<char*>(bytes.data())),
                                     static_cast<ULONG>(bytes.size()), reinterpret_cast<PUCHAR>(digest.data()), 32);
  BCryptCloseAlgorithmProvider(algorithm, 0);
  Check(status);
  return digest;
}

}  // namespace tvx::reference
