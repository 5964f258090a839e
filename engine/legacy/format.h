// The legacy 2.x container format, read only: its marker, key derivation and the 4096-byte text
// blocks of its header and directory. Pure functions over caller-owned buffers; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "engine/cipher/key_derivation.h"

namespace tvx {

inline constexpr int kLegacyBlockSize = 4096;  // header, directory blocks and data chunks
inline constexpr std::int64_t kLegacyHeaderOffset = 12;
// The longest password, in characters, the 2.x format took.
inline constexpr std::size_t kMaxLegacyPasswordCharacters = 16;
inline constexpr std::int64_t kLegacyDirectoryOffset = kLegacyHeaderOffset + kLegacyBlockSize;
inline constexpr int kLegacyEntriesPerBlock = 8;
inline constexpr std::size_t kLegacyRecordChars = 450;
inline constexpr std::size_t kLegacyNameChars = 256;
inline constexpr std::size_t kLegacySizeChars = 50;
inline constexpr char kLegacyHeaderMagic[] = "TVData Encode FilesM";

// True when the 12 marker bytes, read as text up to the first zero byte, start with "70643"
// and end with "84352".
bool IsLegacyMarker(const std::uint8_t marker[12]);

// Trims white space from the password and lays at most 16 of its bytes over kKeyPattern, followed
// by up to two zero bytes; the IV is kIvPattern with its first two bytes zeroed.
KeyAndIv DeriveLegacyKeyAndIv(std::string_view password);

// A decrypted text block, addressed by character the way the 2.x writer laid out its fields: the
// bytes up to the first zero byte are GB18030 text, and a position counts UTF-16 units. A byte the
// code page cannot read counts as one character, as its replacement would.
class LegacyText {
 public:
  LegacyText(const std::uint8_t* block, std::size_t size);
  // The bytes of characters [first, first + count), clipped to the text.
  std::string_view Chars(std::size_t first, std::size_t count) const;
  std::size_t size() const { return starts_.size() - 1; }

 private:
  std::string_view text_;
  std::vector<std::uint16_t> starts_;  // byte offset where each position begins, plus the end
};

struct LegacyHeader {
  std::int32_t count = 0;   // entries; 0 or less means none
  std::uint64_t total = 0;  // bytes of all entries, only for the progress percentage
};

// Reads a decrypted header block; false when it does not start with the magic (wrong password).
bool ParseLegacyHeader(const std::uint8_t block[kLegacyBlockSize], LegacyHeader* header);

struct LegacyEntry {
  std::string name;  // narrow, white space trimmed, "\" between folders
  std::uint64_t size = 0;
};

// Appends the first `records` records (at most 8) of a decrypted directory block.
void ParseLegacyDirectoryBlock(const std::uint8_t block[kLegacyBlockSize], int records,
                               std::vector<LegacyEntry>& entries);

// Leading "0" and spaces dropped; empty gives 0; any other non-digit gives 0; otherwise the
// decimal value modulo 2^64.
std::uint64_t ParseLegacyNumber(std::string_view text);

// Leading white space, an optional sign, then digits up to the first other character; saturates
// at the limits of a signed 32-bit number.
std::int32_t ParseLegacyCount(std::string_view text);

}  // namespace tvx
