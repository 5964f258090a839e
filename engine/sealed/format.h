// The sealed container format: its plain prelude, the key derivation from the password, and the
// sealing and opening of its header and entry records (docs/container-format.md has the bytes).
// Pure functions over caller-owned buffers; thread-safe once InitSealing has returned.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tvx {

inline constexpr std::uint8_t kSealedMagic[8] = {'T', 'V', 'X', 'S', 'E', 'A', 'L', 0};
inline constexpr std::uint16_t kSealedVersion = 1;
inline constexpr std::uint16_t kSealedKdfArgon2id = 2;
inline constexpr std::size_t kSealedPreludeSize = 96;
inline constexpr std::size_t kSealedHeaderAdSize = 72;  // the prelude before the header's nonce
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kIdSize = 16;
inline constexpr std::size_t kNonceSize = 24;
inline constexpr std::size_t kAeadTagSize = 16;
inline constexpr std::size_t kStreamHeaderSize = 24;
inline constexpr std::size_t kStreamChunkTagSize = 17;
// Plaintext per stream chunk; every chunk but the last holds exactly this much.
inline constexpr std::size_t kSealedChunk = 64 * 1024;
inline constexpr std::size_t kRecordFixedSize = 48;
inline constexpr std::size_t kMaxSealedPath = 4096;  // bytes of UTF-8
// Entries one container may hold; bounds the header a reader accepts.
inline constexpr std::uint32_t kMaxSealedEntries = 1u << 22;
// The longest password, in characters, a sealed container takes.
inline constexpr std::size_t kMaxSealedPasswordCharacters = 256;

// Argon2id's cost: passes over memory, and memory in KiB.
struct KdfCost {
  std::uint32_t passes = 0;
  std::uint32_t memoryKiB = 0;
  bool operator==(const KdfCost&) const = default;
};

// What a new container is written with: libsodium's MODERATE limits (3 passes, 256 MiB).
KdfCost DefaultKdfCost();
// The most a reader spends on one container; a file asking more is refused before any work.
#ifdef FUZZING_BUILD_MODE_UNSAFE_FOR_PRODUCTION
// The fuzz build's: mutated headers ask for every cost up to the ceiling, and one derivation at
// the real one outlasts a run's time limit, so the search would never reach records and streams.
inline constexpr KdfCost kKdfCeiling{2, 1024};
#else
inline constexpr KdfCost kKdfCeiling{6, 512 * 1024};
#endif
// The least Argon2id takes (libsodium's minimum).
inline constexpr KdfCost kKdfFloor{1, 8};
bool CostAccepted(const KdfCost& cost);

// Must run before any other call here (it is cheap after the first time); false when the
// library cannot start.
bool InitSealing();

// True when the first bytes are the sealed format's marker (at least 8 bytes are needed).
bool IsSealedMarker(const std::uint8_t* bytes, std::size_t count);

struct SealedPrelude {
  std::uint16_t version = kSealedVersion;
  std::uint16_t kdf = kSealedKdfArgon2id;
  KdfCost cost;
  std::uint8_t salt[kSaltSize] = {};
  std::uint8_t keyCheck[kKeySize] = {};
  std::uint32_t headerLength = 0;  // bytes of the sealed header, its tag included
  std::uint8_t headerNonce[kNonceSize] = {};
};

void EncodePrelude(const SealedPrelude& prelude, std::uint8_t out[kSealedPreludeSize]);
// False when the marker is wrong.
bool DecodePrelude(const std::uint8_t in[kSealedPreludeSize], SealedPrelude* prelude);

// The keys of one container, wiped when destroyed.
struct SealedKeys {
  std::uint8_t check[kKeySize];
  std::uint8_t header[kKeySize];
  std::uint8_t record[kKeySize];
  std::uint8_t data[kKeySize];
  SealedKeys();
  ~SealedKeys();
  SealedKeys(const SealedKeys&) = delete;
  SealedKeys& operator=(const SealedKeys&) = delete;
};

// Derives the keys from the password's UTF-8 bytes, the salt and the cost, so that the same
// password opens the container whatever code page wrote it. False when the memory cannot be had.
bool DeriveSealedKeys(std::string_view utf8Password, const std::uint8_t salt[kSaltSize], const KdfCost& cost,
                      SealedKeys* keys);
// How many times this process has run the key derivation (each run is one Argon2id pass over its
// memory), for the tests that hold every operation to one.
std::int64_t SealedKeyDerivations();

using EntryId = std::array<std::uint8_t, kIdSize>;

struct SealedHeader {
  EntryId containerId{};
  std::vector<EntryId> entries;  // in container order
};

// The sealed header's plaintext length for `count` entries, its tag included.
std::size_t SealedHeaderLength(std::size_t count);
// Seals the header with the prelude's first kSealedHeaderAdSize bytes as additional data.
std::vector<std::uint8_t> SealHeaderBytes(const SealedKeys& keys, const std::uint8_t prelude[kSealedPreludeSize],
                                          const SealedHeader& header);
// False when the bytes do not authenticate or do not hold a header.
bool OpenHeaderBytes(const SealedKeys& keys, const std::uint8_t prelude[kSealedPreludeSize],
                     const std::vector<std::uint8_t>& sealed, SealedHeader* header);

enum class SealedEntryType : std::uint8_t { kFile = 0, kFolder = 1 };
enum class SealedCompression : std::uint8_t { kNone = 0, kDeflate = 1 };

struct SealedRecord {
  SealedEntryType type = SealedEntryType::kFile;
  SealedCompression compression = SealedCompression::kNone;
  std::uint32_t mode = 0;  // permission bits
  std::uint64_t size = 0;  // the file's own bytes
  std::int64_t modified = 0;  // seconds since 1970-01-01 00:00 UTC
  std::uint8_t streamHeader[kStreamHeaderSize] = {};
  std::string path;  // UTF-8, "/" between folders
};

// The additional data that binds a record and its stream to their container and place.
std::array<std::uint8_t, 2 * kIdSize> EntryBinding(const EntryId& containerId, const EntryId& entryId);

// Seals a record: 4-byte length, nonce, ciphertext. Empty when the path is too long.
std::vector<std::uint8_t> SealRecordBytes(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                                          const SealedRecord& record);
// Opens a record's ciphertext (after its length and nonce); false when it does not authenticate
// or does not hold a record.
bool OpenRecordBytes(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                     const std::uint8_t nonce[kNonceSize], const std::vector<std::uint8_t>& sealed,
                     SealedRecord* record);

// Bytes of a stream that holds `plainSize` bytes: each chunk adds its tag, and there is always a
// last chunk (empty for an empty entry).
std::uint64_t StreamLengthFor(std::uint64_t plainSize);

// True when the path is one a reader may create below its output folder: UTF-8 text, parts
// between "/" none empty, ".", ".." nor holding "\", ":" or a NUL, and no leading "/".
bool IsSafeEntryPath(const std::string& utf8);

void PutLe16(std::uint8_t* out, std::uint16_t value);
void PutLe32(std::uint8_t* out, std::uint32_t value);
void PutLe64(std::uint8_t* out, std::uint64_t value);
std::uint16_t GetLe16(const std::uint8_t* in);
std::uint32_t GetLe32(const std::uint8_t* in);
std::uint64_t GetLe64(const std::uint8_t* in);

}  // namespace tvx
