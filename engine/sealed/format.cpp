/*
 * Implements the sealed format's byte-level work: fixed little-endian encoding of the 92-byte
 * prelude, one Argon2id hash of the password split by crypto_kdf into four purpose keys, and
 * XChaCha20-Poly1305 sealing of directory frames, entry records and data chunks. Each sealed part
 * carries additional data that ties it to its place: the directory to the whole prelude and its
 * own frame head, and records and chunks to the container id and entry id. Chunk nonces also carry
 * the chunk's index and a last-chunk flag. Two relaxed atomic counters tally key derivations and
 * chunk openings. InitSealing must have succeeded before the other calls; DeriveSealedKeys calls
 * it itself.
 */
#include "engine/sealed/format.h"

#include <sodium.h>

#include <atomic>
#include <cstring>
#include <string_view>

#include "platform/narrow_text.h"

namespace tvx {
namespace {

// crypto_kdf's context: the subkeys of this format and version only.
constexpr char kKdfContext[crypto_kdf_CONTEXTBYTES + 1] = "TVXSEAL1";
// Ids passed to crypto_kdf_derive_from_key; each selects a distinct subkey from the same master,
// so renumbering one would derive different keys and existing containers would no longer open.
enum SubkeyId : std::uint64_t { kCheckKey = 1, kDirectoryKey = 2, kRecordKey = 3, kDataKey = 4 };

// Strict UTF-8 check: lead bytes 0x80–0xBF and 0xF8–0xFF, overlong forms, surrogates and code
// points above U+10FFFF all fail. Example: "C0 AF" decodes to 0x2F, below kLeast[1] = 0x80, so it
// is refused as overlong.
bool IsUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    std::size_t extra = 0;
    std::uint32_t code = 0;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      extra = 1;
      code = c & 0x1F;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2;
      code = c & 0x0F;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3;
      code = c & 0x07;
    } else {
      return false;
    }
    // The lead byte and all its continuation bytes must lie inside the text: "E2 82" at the very
    // end gives i + 2 == size, so false.
    if (i + extra >= text.size()) return false;
    for (std::size_t k = 1; k <= extra; ++k) {
      const auto d = static_cast<unsigned char>(text[i + k]);
      if ((d & 0xC0) != 0x80) return false;
      code = (code << 6) | (d & 0x3F);
    }
    // The smallest code point each length may encode; anything smaller had a shorter form.
    static constexpr std::uint32_t kLeast[] = {0, 0x80, 0x800, 0x10000};
    // "F4 90 80 80" decodes to 0x110000 and fails the upper bound; "ED A0 80" decodes to 0xD800
    // and fails as a surrogate.
    if (code < kLeast[extra] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += extra + 1;
  }
  return true;
}

}  // namespace

KdfCost DefaultKdfCost() {
  // libsodium's memory limit is in bytes; dividing by 1024 gives the KiB the prelude's 32-bit
  // field holds.
  return {static_cast<std::uint32_t>(crypto_pwhash_OPSLIMIT_MODERATE),
          static_cast<std::uint32_t>(crypto_pwhash_MEMLIMIT_MODERATE / 1024)};
}

// Both bounds are inclusive on both fields, so the default {3, 262144} is accepted while zero
// passes or memory above the ceiling is refused.
bool CostAccepted(const KdfCost& cost) {
  return cost.passes >= kKdfFloor.passes && cost.passes <= kKdfCeiling.passes &&
         cost.memoryKiB >= kKdfFloor.memoryKiB && cost.memoryKiB <= kKdfCeiling.memoryKiB;
}

// sodium_init returns 0 on first success and 1 when already started, so only -1 counts as failure.
bool InitSealing() { return sodium_init() >= 0; }

bool IsSealedMarker(const std::uint8_t* bytes, std::size_t count) {
  // The count is checked first, so memcmp never reads past a buffer shorter than the marker.
  return count >= sizeof kSealedMagic && std::memcmp(bytes, kSealedMagic, sizeof kSealedMagic) == 0;
}

void PutLe16(std::uint8_t* out, std::uint16_t value) {
  for (int i = 0; i < 2; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutLe32(std::uint8_t* out, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
void PutLe64(std::uint8_t* out, std::uint64_t value) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<std::uint8_t>(value >> (8 * i));
}
std::uint16_t GetLe16(const std::uint8_t* in) { return static_cast<std::uint16_t>(in[0] | (in[1] << 8)); }
// Builds the value from the most significant byte down: bytes 01 02 03 04 give 0x04030201.
std::uint32_t GetLe32(const std::uint8_t* in) {
  std::uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}
std::uint64_t GetLe64(const std::uint8_t* in) {
  std::uint64_t value = 0;
  for (int i = 7; i >= 0; --i) value = (value << 8) | in[i];
  return value;
}

// Offsets: magic 0–7, version 8, kdf 10, passes 12, memory 16, salt 20–35, key check 36–67,
// container id 68–83, directory offset 84–91, filling the 92 bytes exactly.
void EncodePrelude(const SealedPrelude& prelude, std::uint8_t out[kSealedPreludeSize]) {
  std::memcpy(out, kSealedMagic, sizeof kSealedMagic);
  PutLe16(out + 8, prelude.version);
  PutLe16(out + 10, prelude.kdf);
  PutLe32(out + 12, prelude.cost.passes);
  PutLe32(out + 16, prelude.cost.memoryKiB);
  std::memcpy(out + 20, prelude.salt, kSaltSize);
  std::memcpy(out + 36, prelude.keyCheck, kKeySize);
  std::memcpy(out + 68, prelude.containerId.data(), kIdSize);
  PutLe64(out + 84, prelude.directoryOffset);
}

bool DecodePrelude(const std::uint8_t in[kSealedPreludeSize], SealedPrelude* prelude) {
  // Only the marker is checked; version, kdf and cost are decoded as they stand and left for the
  // caller to judge.
  if (!IsSealedMarker(in, kSealedPreludeSize)) return false;
  prelude->version = GetLe16(in + 8);
  prelude->kdf = GetLe16(in + 10);
  prelude->cost = {GetLe32(in + 12), GetLe32(in + 16)};
  std::memcpy(prelude->salt, in + 20, kSaltSize);
  std::memcpy(prelude->keyCheck, in + 36, kKeySize);
  std::memcpy(prelude->containerId.data(), in + 68, kIdSize);
  prelude->directoryOffset = GetLe64(in + 84);
  return true;
}

// sodium_memzero is used because a plain memset in a destructor may be dropped as a dead store.
SealedKeys::SealedKeys() { sodium_memzero(this, sizeof *this); }
SealedKeys::~SealedKeys() { sodium_memzero(this, sizeof *this); }

namespace {
// Relaxed order is enough: the counters are only tallied and read, and order no other memory.
std::atomic<std::int64_t> derivations{0};
}  // namespace

std::int64_t SealedKeyDerivations() { return derivations.load(std::memory_order_relaxed); }

bool DeriveSealedKeys(std::string_view utf8Password, const std::uint8_t salt[kSaltSize], const KdfCost& cost,
                      SealedKeys* keys) {
  if (!InitSealing()) return false;
  // The master key lives only on this stack frame and is wiped below whether or not hashing
  // succeeded.
  std::uint8_t master[crypto_kdf_KEYBYTES];
  // Counted before hashing, so a derivation that fails is counted too.
  derivations.fetch_add(1, std::memory_order_relaxed);
  // memoryKiB is widened before multiplying by 1024 so a large 32-bit KiB value cannot wrap;
  // crypto_pwhash returns nonzero when the memory cannot be had.
  const bool hashed = crypto_pwhash(master, sizeof master, utf8Password.data(), utf8Password.size(), salt, cost.passes,
                                    static_cast<std::size_t>(cost.memoryKiB) * 1024, crypto_pwhash_ALG_ARGON2ID13) == 0;
  if (hashed) {
    // When hashing fails these are skipped and the keys keep whatever they held, zeros from the
    // constructor.
    crypto_kdf_derive_from_key(keys->check, kKeySize, kCheckKey, kKdfContext, master);
    crypto_kdf_derive_from_key(keys->directory, kKeySize, kDirectoryKey, kKdfContext, master);
    crypto_kdf_derive_from_key(keys->record, kKeySize, kRecordKey, kKdfContext, master);
    crypto_kdf_derive_from_key(keys->data, kKeySize, kDataKey, kKdfContext, master);
  }
  sodium_memzero(master, sizeof master);
  return hashed;
}

std::uint64_t DirectoryFrameSize(std::uint64_t count) {
  // Prefix 29 + count 4 + ids + tag 16: three entries give 29 + 4 + 48 + 16 = 97 bytes.
  return kDirectoryFramePrefix + 4 + count * kIdSize + kAeadTagSize;
}

namespace {

// A directory is bound to the whole prelude (so to its place, the cost, the salt, the check and
// the container id) and to its own frame's type and length.
std::array<std::uint8_t, kSealedPreludeSize + 5> DirectoryBinding(const std::uint8_t prelude[kSealedPreludeSize],
                                                                  const std::uint8_t head[kDirectoryFramePrefix]) {
  // 97 bytes: the whole prelude, then the frame's type byte and length; the nonce is left out
  // because it already enters as the nonce.
  std::array<std::uint8_t, kSealedPreludeSize + 5> binding;
  std::memcpy(binding.data(), prelude, kSealedPreludeSize);
  std::memcpy(binding.data() + kSealedPreludeSize, head, 5);
  return binding;
}

}  // namespace

std::vector<std::uint8_t> SealDirectoryFrame(const SealedKeys& keys, const std::uint8_t prelude[kSealedPreludeSize],
                                             const std::vector<EntryId>& entries) {
  // Plaintext: a 4-byte entry count, then the ids in order.
  std::vector<std::uint8_t> plain(4 + entries.size() * kIdSize);
  PutLe32(plain.data(), static_cast<std::uint32_t>(entries.size()));
  for (std::size_t i = 0; i < entries.size(); ++i) std::memcpy(plain.data() + 4 + i * kIdSize, entries[i].data(), kIdSize);
  std::vector<std::uint8_t> frame(static_cast<std::size_t>(DirectoryFrameSize(entries.size())));
  frame[0] = kDirectoryFrame;
  // The length counts only what follows the prefix: ciphertext plus tag, i.e. the frame size minus
  // 29.
  PutLe32(frame.data() + 1, static_cast<std::uint32_t>(plain.size() + kAeadTagSize));
  randombytes_buf(frame.data() + 5, kNonceSize);
  // Built after the type and length are written into the frame, because DirectoryBinding reads
  // them from it.
  const auto binding = DirectoryBinding(prelude, frame.data());
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(frame.data() + kDirectoryFramePrefix, &length, plain.data(), plain.size(),
                                             binding.data(), binding.size(), nullptr, frame.data() + 5,
                                             keys.directory);
  return frame;
}

bool OpenDirectoryFrame(const SealedKeys& keys, const std::uint8_t prelude[kSealedPreludeSize],
                        const std::uint8_t head[kDirectoryFramePrefix], const std::vector<std::uint8_t>& sealed,
                        std::vector<EntryId>* entries) {
  // The head's stated length must equal the sealed bytes given, and those must hold at least the
  // count and the tag.
  if (head[0] != kDirectoryFrame || GetLe32(head + 1) != sealed.size() || sealed.size() < 4 + kAeadTagSize) {
    return false;
  }
  std::vector<std::uint8_t> plain(sealed.size() - kAeadTagSize);
  const auto binding = DirectoryBinding(prelude, head);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, sealed.data(), sealed.size(),
                                                 binding.data(), binding.size(), head + 5, keys.directory) != 0) {
    return false;
  }
  const std::uint32_t count = GetLe32(plain.data());
  // After authentication the count must agree with the length: 52 sealed bytes (4 + 32 + 16) need
  // a count of exactly 2.
  if (count > kMaxSealedEntries || DirectoryFrameSize(count) != kDirectoryFramePrefix + sealed.size()) return false;
  entries->resize(count);
  for (std::uint32_t i = 0; i < count; ++i) std::memcpy((*entries)[i].data(), plain.data() + 4 + i * kIdSize, kIdSize);
  return true;
}

// Container id then entry id, 32 bytes.
std::array<std::uint8_t, 2 * kIdSize> EntryBinding(const EntryId& containerId, const EntryId& entryId) {
  std::array<std::uint8_t, 2 * kIdSize> binding;
  std::memcpy(binding.data(), containerId.data(), kIdSize);
  std::memcpy(binding.data() + kIdSize, entryId.data(), kIdSize);
  return binding;
}

std::vector<std::uint8_t> SealRecordFrame(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                                          const SealedRecord& record) {
  // Checked before the length is narrowed to 16 bits; 4096 fits, so the stored length is never
  // truncated.
  if (record.path.size() > kMaxSealedPath) return {};
  // Plaintext layout: type 0, compression 1, path length 2, mode 4, size 8, modified 16, dataSize
  // 24, nonce prefix 32–47, path from 48.
  std::vector<std::uint8_t> plain(kRecordFixedSize + record.path.size());
  plain[0] = static_cast<std::uint8_t>(record.type);
  plain[1] = static_cast<std::uint8_t>(record.compression);
  PutLe16(plain.data() + 2, static_cast<std::uint16_t>(record.path.size()));
  PutLe32(plain.data() + 4, record.mode);
  PutLe64(plain.data() + 8, record.size);
  PutLe64(plain.data() + 16, static_cast<std::uint64_t>(record.modified));
  PutLe64(plain.data() + 24, record.dataSize);
  std::memcpy(plain.data() + 32, record.noncePrefix, kNoncePrefixSize);
  std::memcpy(plain.data() + kRecordFixedSize, record.path.data(), record.path.size());

  const std::size_t sealedSize = plain.size() + kAeadTagSize;
  std::vector<std::uint8_t> out(kEntryFramePrefix + sealedSize);
  out[0] = kEntryFrame;
  std::memcpy(out.data() + 1, entryId.data(), kIdSize);
  PutLe32(out.data() + 1 + kIdSize, static_cast<std::uint32_t>(sealedSize));
  // The nonce sits after type (1), id (16) and length (4), at offset 21; the ciphertext starts at
  // offset 45.
  std::uint8_t* nonce = out.data() + 1 + kIdSize + 4;
  randombytes_buf(nonce, kNonceSize);
  const auto binding = EntryBinding(containerId, entryId);
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out.data() + kEntryFramePrefix, &length, plain.data(), plain.size(),
                                             binding.data(), binding.size(), nullptr, nonce, keys.record);
  // The plaintext holds the path and sizes, so it is wiped before the buffer is freed.
  sodium_memzero(plain.data(), plain.size());
  return out;
}

bool OpenRecordBytes(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                     const std::uint8_t nonce[kNonceSize], const std::vector<std::uint8_t>& sealed,
                     SealedRecord* record) {
  // Anything shorter than the fixed part plus the tag cannot hold a record and is refused before
  // decrypting.
  if (sealed.size() < kRecordFixedSize + kAeadTagSize) return false;
  std::vector<std::uint8_t> plain(sealed.size() - kAeadTagSize);
  const auto binding = EntryBinding(containerId, entryId);
  unsigned long long length = 0;
  if (crypto_aead_xchacha20poly1305_ietf_decrypt(plain.data(), &length, nullptr, sealed.data(), sealed.size(),
                                                 binding.data(), binding.size(), nonce, keys.record) != 0) {
    return false;
  }
  const std::size_t pathSize = GetLe16(plain.data() + 2);
  // Type and compression may only be 0 or 1, the enums' values, and the path length must account
  // for exactly the rest of the plaintext.
  if (plain[0] > 1 || plain[1] > 1 || kRecordFixedSize + pathSize != plain.size()) return false;
  record->type = static_cast<SealedEntryType>(plain[0]);
  record->compression = static_cast<SealedCompression>(plain[1]);
  record->mode = GetLe32(plain.data() + 4);
  record->size = GetLe64(plain.data() + 8);
  record->modified = static_cast<std::int64_t>(GetLe64(plain.data() + 16));
  record->dataSize = GetLe64(plain.data() + 24);
  std::memcpy(record->noncePrefix, plain.data() + 32, kNoncePrefixSize);
  // A path that is not UTF-8 breaks the format's rule: the record is damaged, so that nothing
  // after the reader has to guess what its bytes mean.
  const std::string_view path(reinterpret_cast<const char*>(plain.data()) + kRecordFixedSize, pathSize);
  const bool utf8 = IsUtf8(path);
  // The other record fields are already set above even when this returns false.
  if (utf8) record->path.assign(path);
  sodium_memzero(plain.data(), plain.size());
  return utf8;
}

std::uint64_t ChunkCount(std::uint64_t dataSize) {
  // Ceiling division with at least one chunk: 0 gives 1, 65536 gives 1, 65537 gives 2.
  return dataSize == 0 ? 1 : dataSize / kSealedChunk + (dataSize % kSealedChunk != 0);
}

// 65537 data bytes make two chunks, so 65537 + 2 × 16 = 65569 sealed bytes.
std::uint64_t StreamLengthFor(std::uint64_t dataSize) { return dataSize + ChunkCount(dataSize) * kAeadTagSize; }

ChunkKey ChunkKeyFor(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                     const SealedRecord& record) {
  ChunkKey key;
  // A pointer into `keys`, not a copy: the ChunkKey is usable only while those SealedKeys live.
  key.key = keys.data;
  key.binding = EntryBinding(containerId, entryId);
  std::memcpy(key.noncePrefix, record.noncePrefix, kNoncePrefixSize);
  return key;
}

namespace {

// The STREAM construction's nonce: the entry's prefix, then the chunk's index with the top bit
// set on the last chunk, so that a chunk opens only at its own place and an entry cut at a chunk
// boundary is missing its last chunk.
void ChunkNonce(const ChunkKey& key, std::uint64_t index, bool last, std::uint8_t nonce[kNonceSize]) {
  std::memcpy(nonce, key.noncePrefix, kNoncePrefixSize);
  // Index 5 on the last chunk stores 0x8000000000000005 in nonce bytes 16–23.
  PutLe64(nonce + kNoncePrefixSize, index | (last ? std::uint64_t{1} << 63 : 0));
}

std::atomic<std::int64_t> chunksOpened{0};

}  // namespace

void SealChunk(const ChunkKey& key, std::uint64_t index, bool last, const std::uint8_t* plain, std::size_t size,
               std::uint8_t* out) {
  std::uint8_t nonce[kNonceSize];
  ChunkNonce(key, index, last, nonce);
  unsigned long long length = 0;
  crypto_aead_xchacha20poly1305_ietf_encrypt(out, &length, plain, size, key.binding.data(), key.binding.size(), nullptr,
                                             nonce, key.key);
}

bool OpenChunk(const ChunkKey& key, std::uint64_t index, bool last, const std::uint8_t* sealed, std::size_t size,
               std::uint8_t* out) {
  // Counted before the size check, so every call, rejected ones included, is tallied.
  chunksOpened.fetch_add(1, std::memory_order_relaxed);
  // Fewer bytes than a tag cannot be a chunk; refused before any decryption.
  if (size < kAeadTagSize) return false;
  std::uint8_t nonce[kNonceSize];
  ChunkNonce(key, index, last, nonce);
  unsigned long long length = 0;
  return crypto_aead_xchacha20poly1305_ietf_decrypt(out, &length, nullptr, sealed, size, key.binding.data(),
                                                    key.binding.size(), nonce, key.key) == 0;
}

std::int64_t SealedChunksOpened() { return chunksOpened.load(std::memory_order_relaxed); }

// Splits on "/" and checks each part: "a//b", "/a" and "a/" all hold an empty part and are
// refused, as are "a/../b" and "c:x".
bool IsSafeEntryPath(const std::string& utf8) {
  if (utf8.empty() || utf8.size() > kMaxSealedPath || !IsUtf8(utf8)) return false;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = utf8.find('/', start);
    const std::string_view part(utf8.data() + start, (end == std::string::npos ? utf8.size() : end) - start);
    // The view is given length 3 so that the NUL is among the searched characters; a plain literal
    // would end before it.
    if (part.empty() || part == "." || part == ".." || part.find_first_of(std::string_view("\\:\0", 3)) !=
                                                               std::string_view::npos) {
      return false;
    }
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

}  // namespace tvx
