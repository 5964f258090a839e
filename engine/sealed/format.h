// The sealed container format: its plain prelude, the key derivation from the password, and the
// sealing and opening of its directory, entry records and data chunks (docs/container-format.md
// has the bytes). Pure functions over caller-owned buffers; thread-safe once InitSealing has
// returned.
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
inline constexpr std::uint16_t kSealedVersion = 2;
// The first layout (one secret stream per entry), written only by development versions: refused.
inline constexpr std::uint16_t kFirstSealedLayout = 1;
inline constexpr std::uint16_t kSealedKdfArgon2id = 2;
inline constexpr std::size_t kSealedPreludeSize = 92;
inline constexpr std::size_t kSaltSize = 16;
inline constexpr std::size_t kKeySize = 32;
inline constexpr std::size_t kIdSize = 16;
inline constexpr std::size_t kNonceSize = 24;
inline constexpr std::size_t kAeadTagSize = 16;
// The random part of every chunk nonce of one entry; the chunk's index fills the rest.
inline constexpr std::size_t kNoncePrefixSize = 16;
// Plaintext per data chunk; every chunk but the last holds exactly this much.
inline constexpr std::size_t kSealedChunk = 64 * 1024;
inline constexpr std::size_t kSealedChunkSealed = kSealedChunk + kAeadTagSize;
inline constexpr std::size_t kRecordFixedSize = 48;
// What a frame of the file starts with: an entry, or a directory (the last one, which the prelude
// names, or one an append superseded).
inline constexpr std::uint8_t kEntryFrame = 'E';
inline constexpr std::uint8_t kDirectoryFrame = 'D';
// An entry frame's bytes before its sealed record: type, entry id, record length, record nonce.
inline constexpr std::size_t kEntryFramePrefix = 1 + kIdSize + 4 + kNonceSize;
// A directory frame's bytes before its sealed list: type, length, nonce.
inline constexpr std::size_t kDirectoryFramePrefix = 1 + 4 + kNonceSize;
inline constexpr std::size_t kMaxSealedPath = 4096;  // bytes of UTF-8
// Entries one container may hold; bounds the directory a reader accepts.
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
// The fuzz build's: mutated preludes ask for every cost up to the ceiling, and one derivation at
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
  std::array<std::uint8_t, kIdSize> containerId{};
  std::uint64_t directoryOffset = 0;  // of the directory frame that lists the entries
};

void EncodePrelude(const SealedPrelude& prelude, std::uint8_t out[kSealedPreludeSize]);
// False when the marker is wrong. Every field is decoded, whatever the version says.
bool DecodePrelude(const std::uint8_t in[kSealedPreludeSize], SealedPrelude* prelude);

// The keys of one container, wiped when destroyed.
struct SealedKeys {
  std::uint8_t check[kKeySize];
  std::uint8_t directory[kKeySize];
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

// The bytes of a directory frame that lists `count` entries.
std::uint64_t DirectoryFrameSize(std::uint64_t count);
// A directory frame listing `entries` (in container order) under a fresh nonce, bound to the
// prelude that names it.
std::vector<std::uint8_t> SealDirectoryFrame(const SealedKeys& keys, const std::uint8_t prelude[kSealedPreludeSize],
                                             const std::vector<EntryId>& entries);
// Opens a directory frame: `head` its first kDirectoryFramePrefix bytes, `sealed` the rest. False
// when it does not authenticate under this prelude or does not hold a list of its length.
bool OpenDirectoryFrame(const SealedKeys& keys, const std::uint8_t prelude[kSealedPreludeSize],
                        const std::uint8_t head[kDirectoryFramePrefix], const std::vector<std::uint8_t>& sealed,
                        std::vector<EntryId>* entries);

enum class SealedEntryType : std::uint8_t { kFile = 0, kFolder = 1 };
enum class SealedCompression : std::uint8_t { kNone = 0, kDeflate = 1 };

struct SealedRecord {
  SealedEntryType type = SealedEntryType::kFile;
  SealedCompression compression = SealedCompression::kNone;
  std::uint32_t mode = 0;  // permission bits
  std::uint64_t size = 0;  // the file's own bytes
  std::int64_t modified = 0;  // seconds since 1970-01-01 00:00 UTC
  // Bytes of the plaintext cut into chunks: `size` when stored, the deflated stream's otherwise.
  std::uint64_t dataSize = 0;
  std::uint8_t noncePrefix[kNoncePrefixSize] = {};
  std::string path;  // UTF-8, "/" between folders
};

// The additional data that binds a record and its chunks to their container and entry.
std::array<std::uint8_t, 2 * kIdSize> EntryBinding(const EntryId& containerId, const EntryId& entryId);

// Seals a record into its entry frame: type, entry id, length, nonce, ciphertext. Empty when the
// path is too long.
std::vector<std::uint8_t> SealRecordFrame(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                                          const SealedRecord& record);
// Opens a record's ciphertext (after its length and nonce); false when it does not authenticate
// or does not hold a record.
bool OpenRecordBytes(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                     const std::uint8_t nonce[kNonceSize], const std::vector<std::uint8_t>& sealed,
                     SealedRecord* record);

// Chunks of an entry whose data hold `dataSize` bytes: there is always a last one (empty for an
// empty entry).
std::uint64_t ChunkCount(std::uint64_t dataSize);
// Bytes of the sealed chunks that hold `dataSize` bytes: each chunk adds its tag.
std::uint64_t StreamLengthFor(std::uint64_t dataSize);

// One entry's chunks: what seals and opens them, shared by every worker (read only).
struct ChunkKey {
  const std::uint8_t* key = nullptr;  // the container's data key
  std::array<std::uint8_t, 2 * kIdSize> binding{};
  std::uint8_t noncePrefix[kNoncePrefixSize] = {};
};
ChunkKey ChunkKeyFor(const SealedKeys& keys, const EntryId& containerId, const EntryId& entryId,
                     const SealedRecord& record);
// Seals chunk `index` (`size` bytes, at most kSealedChunk) into `out` (size + kAeadTagSize bytes);
// `last` marks the entry's last chunk in its nonce.
void SealChunk(const ChunkKey& key, std::uint64_t index, bool last, const std::uint8_t* plain, std::size_t size,
               std::uint8_t* out);
// Opens chunk `index` (`size` sealed bytes) into `out` (size - kAeadTagSize bytes). False when it
// does not authenticate as that chunk of that entry; `out` then holds nothing of it.
bool OpenChunk(const ChunkKey& key, std::uint64_t index, bool last, const std::uint8_t* sealed, std::size_t size,
               std::uint8_t* out);
// How many chunks this process has opened, for the tests that hold a range read to the chunks
// that cover it.
std::int64_t SealedChunksOpened();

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
