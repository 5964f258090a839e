// The classic container format: marker, the encrypted ContainerHeader and EntryRecord texts,
// and the procedures every reader and writer of containers shares. Pure functions over
// caller-owned buffers and files; thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/cipher/aes.h"
#include "engine/cipher/key_derivation.h"
#include "platform/file_system.h"

namespace tvx {

// The marker is kept as three 5-digit pieces, compared and written together.
inline constexpr char kMarkerLead[] = "70643";
inline constexpr char kMarkerClassic[] = "45821";
inline constexpr char kMarkerLegacy[] = "84352";

inline constexpr int kMarkerSize = 12;  // 10 marker digits and two filler bytes
inline constexpr int kHeaderSize = 304;
inline constexpr int kHeaderTextSize = 296;
inline constexpr int kRecordSize = 592;
inline constexpr int kRecordTextSize = 578;
inline constexpr int kRecordBlocks = kRecordSize / 16;  // the data stream starts at IV + 37
inline constexpr std::int64_t kFirstRecordOffset = kMarkerSize + kHeaderSize;  // 316
inline constexpr int kChunkSize = 4096;
inline constexpr std::size_t kTextFieldWidth = 256;  // name, path and source folder
// The longest password, in characters, the classic format takes (as the desktop program's box).
inline constexpr std::size_t kMaxClassicPasswordCharacters = 16;
inline constexpr std::uint8_t kPadByte = 0x11;
inline constexpr char kHeaderMagic[] = "TVDataEncodeFiles600";
inline constexpr int kHeaderMagicSize = 20;
// Sizes have 16 decimal digits.
inline constexpr std::int64_t kMaxStoredNumber = 9'999'999'999'999'999;
// Formatted texts (header, record, messages) never exceed this many bytes.
inline constexpr std::size_t kMaxFormattedText = 4999;

enum class MarkerKind { kUnreadable, kClassic, kLegacy, kNotContainer };

// Classifies the first bytes of a file; fewer than 12 bytes is unreadable. Bytes 10 and 11 are
// never examined.
MarkerKind ClassifyMarker(const std::uint8_t* bytes, std::size_t count);
// Reads 12 bytes from the file's current position and classifies them.
MarkerKind ClassifyMarker(platform::File& file);
// The 12 plain bytes a classic container starts with.
void MakeMarker(std::uint8_t out[kMarkerSize], std::uint8_t filler0, std::uint8_t filler1);

// What an entry's data holds; the numbers are the record's kind field.
enum class EntryKind : std::int32_t {
  kPlain = 0,   // the file's own bytes
  kZipped = 1,  // a one-item zip archive holding the file
};

// One entry's record, parsed or to be written. Text fields are narrow text.
struct EntryRecord {
  EntryKind kind = EntryKind::kPlain;  // a parsed record may hold any number here
  std::int64_t sourceSize = 0;
  std::int64_t dataSize = 0;
  std::int64_t storedSize = 0;  // dataSize rounded up to a multiple of 16
  std::uint32_t timeStamp = 0;
  std::string name;
  std::string path;
};

inline constexpr std::int64_t StoredSizeFor(std::int64_t dataSize) { return PaddedToBlocks(dataSize); }

// printf-style formatting into a bounded scratch buffer; nullopt when the result would be longer
// than kMaxFormattedText bytes or the format fails.
std::optional<std::string> FormatText(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Formats the header text of `count` entries and `sourceFolder` and pads it with 0x11 to 304
// bytes (plain, not yet encrypted). False when the count or the folder does not fit its field.
bool FormatContainerHeader(std::int64_t count, std::string_view sourceFolder,
                           std::uint8_t out[kHeaderSize]);
// Formats a record text and pads it with 0x11 to 592 bytes. False when a field does not fit
// (a size over 16 digits, a name or path over 256 bytes, a kind other than 0 or 1).
bool FormatEntryRecord(const EntryRecord& record, std::uint8_t out[kRecordSize]);

// Checks the magic of a decrypted header; on success stores the entry count (digits after the
// magic up to the first non-digit, saturating at INT64_MAX) in *count and returns true.
bool ParseContainerHeader(const std::uint8_t plain[kHeaderSize], std::int64_t* count);
// Parses a decrypted record by position; names and paths end at their first NUL and lose leading
// and trailing spaces.
EntryRecord ParseEntryRecord(const std::uint8_t plain[kRecordSize]);

// Encrypts a formatted header in place as a stream of its own.
void EncipherHeader(const KeyAndIv& keys, std::uint8_t block[kHeaderSize]);
// Starts the entry's stream in `context` and encrypts a formatted record in place; the context is
// then ready to encrypt the entry's data.
void EncipherRecord(const KeyAndIv& keys, AesContext& context, std::uint8_t block[kRecordSize]);

enum class ReadStatus { kOk, kUnreadable, kWrongPassword };

// Reads and decrypts the 304-byte header at the file's position (just after the marker).
// kOk stores the entry count in *count and, when `plain` is non-null, the decrypted 304 bytes in
// it; kWrongPassword leaves the count untouched.
ReadStatus ReadContainerHeader(platform::File& file, const KeyAndIv& keys, std::int64_t* count,
                               std::uint8_t* plain = nullptr);
// Reads and decrypts the 592-byte record at the file's position into *record. On kOk the file is
// positioned at the entry's data and `context` is ready to decrypt it.
ReadStatus ReadEntryRecord(platform::File& file, const KeyAndIv& keys, AesContext& context,
                           EntryRecord* record);

// Spaces trimmed; empty gives 0; leading zeros dropped; an optional "-"; 19 or more remaining
// characters give 0; otherwise each character adds (c - '0') in 64-bit arithmetic, unchecked.
std::int64_t ParseDecimal64(std::string_view text);

}  // namespace tvx
