/*
 * Computes AES-128-CTR and SHA-256 through OpenSSL's one-shot calls. Counter mode adds no padding,
 * so a single update writes every output byte and no final call is made. The unique_ptr frees the
 * cipher context on the throwing path too.
 */
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <memory>
#include <stdexcept>

#include "reference_cipher.h"

namespace tvx::reference {

std::string Aes128Ctr(const std::string& key, const std::string& iv, const std::string& text) {
  std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)> ctx(EVP_CIPHER_CTX_new(), EVP_CIPHER_CTX_free);
  std::string out(text.size(), '\0');
  int n = 0;
  // The init reads 16 bytes from each of `key` and `iv`, so both must hold at least that many.
  if (!EVP_EncryptInit_ex(ctx.get(), EVP_aes_128_ctr(), nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                          reinterpret_cast<const unsigned char*>(iv.data())) ||
      !EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &n,
                         reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()))) {
    throw std::runtime_error("OpenSSL failed");
  }
  return out;
}

std::string Sha256(const std::string& bytes) {
  std::string digest(SHA256_DIGEST_LENGTH, '\0');
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), reinterpret_cast<unsigned char*>(digest.data()));
  return digest;
}

}  // namespace tvx::reference
