/*
 * Seals an entry's plaintext into a libsodium XChaCha20-Poly1305 secret stream and opens it again,
 * with the container-and-entry binding as each chunk's additional data. The writer holds up to
 * kSealedChunk bytes and pushes a full chunk only once more bytes arrive, so Finish always seals
 * the last chunk, empty only when nothing was added, under the final tag. The reader must be given
 * the chunks in stream order.
 */
#include "engine/sealed/stream.h"

namespace tvx {

SealedStreamWriter::SealedStreamWriter(const std::uint8_t key[kKeySize],
                                       const std::array<std::uint8_t, 2 * kIdSize>& binding,
                                       std::uint8_t streamHeader[kStreamHeaderSize], platform::File& out)
    : binding_(binding), out_(out) {
  // init_push fills streamHeader; the reader needs that header to start the same stream.
  crypto_secretstream_xchacha20poly1305_init_push(&state_, streamHeader, key);
  held_.reserve(kSealedChunk);
  // Sized for a full chunk plus its tag, so Push never needs more room.
  sealed_.resize(kSealedChunk + kStreamChunkTagSize);
}

SealedStreamWriter::~SealedStreamWriter() {
  sodium_memzero(&state_, sizeof state_);
  // Wipes the whole capacity, because clear() leaves earlier plaintext in the buffer.
  sodium_memzero(held_.data(), held_.capacity());
}

bool SealedStreamWriter::Push(unsigned char tag) {
  unsigned long long size = 0;
  crypto_secretstream_xchacha20poly1305_push(&state_, sealed_.data(), &size, held_.data(), held_.size(),
                                             binding_.data(), binding_.size(), tag);
  held_.clear();
  length_ += size;
  return out_.Write(sealed_.data(), static_cast<std::size_t>(size));
}

bool SealedStreamWriter::Add(const std::uint8_t* data, std::size_t size) {
  while (size > 0) {
    // A full chunk goes out only when more bytes follow; adding exactly kSealedChunk bytes pushes
    // nothing, leaving that chunk for Finish to tag final.
    if (held_.size() == kSealedChunk && !Push(0)) return false;
    const std::size_t take = std::min(size, kSealedChunk - held_.size());
    held_.insert(held_.end(), data, data + take);
    data += take;
    size -= take;
  }
  return true;
}

bool SealedStreamWriter::Finish() { return Push(crypto_secretstream_xchacha20poly1305_TAG_FINAL); }

SealedStreamReader::SealedStreamReader(const std::uint8_t key[kKeySize],
                                       const std::array<std::uint8_t, 2 * kIdSize>& binding,
                                       const std::uint8_t streamHeader[kStreamHeaderSize])
    : binding_(binding) {
  ok_ = crypto_secretstream_xchacha20poly1305_init_pull(&state_, streamHeader, key) == 0;
}

SealedStreamReader::~SealedStreamReader() { sodium_memzero(&state_, sizeof state_); }

bool SealedStreamReader::Open(const std::uint8_t* sealed, std::size_t size, bool last,
                              std::vector<std::uint8_t>* plain) {
  // After any failure ok_ stays false, so every later Open fails too.
  if (!ok_ || size < kStreamChunkTagSize || size > kSealedChunk + kStreamChunkTagSize) return false;
  plain->resize(size - kStreamChunkTagSize);
  unsigned long long length = 0;
  unsigned char tag = 0;
  if (crypto_secretstream_xchacha20poly1305_pull(&state_, plain->data(), &length, &tag, sealed, size,
                                                 binding_.data(), binding_.size()) != 0) {
    ok_ = false;
    return false;
  }
  const bool final = tag == crypto_secretstream_xchacha20poly1305_TAG_FINAL;
  // Only chunks before the last are full; the final tag marks the last and no other.
  if (final != last || (!last && length != kSealedChunk) || (tag != 0 && !final)) {
    ok_ = false;
    return false;
  }
  return true;
}

}  // namespace tvx
