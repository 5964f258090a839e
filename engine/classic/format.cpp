#include "engine/classic/format.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <limits>

namespace tvx {
namespace {

// Digits from the start of `text` up to the first non-digit, saturating at `limit`.
std::uint64_t LeadingDigits(std::string_view text, std::uint64_t limit) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    unsigned digit = static_cast<unsigned>(c - '0');
    if (value > (limit - digit) / 10) return limit;
    value = value * 10 + digit;
  }
  return value;
}

std::string_view Field(const std::uint8_t* plain, std::size_t offset, std::size_t length) {
  return std::string_view(reinterpret_cast<const char*>(plain) + offset, length);
}

// A text field as every reader shows and uses it: it ends at its first NUL, as the C string it
// was formatted from did, so a listing and the file written always agree on a name.
std::string_view TextField(const std::uint8_t* plain, std::size_t offset) {
  const std::string_view field = Field(plain, offset, kTextFieldWidth);
  return field.substr(0, field.find('\0'));
}

bool HasNul(std::string_view text) { return text.find('\0') != std::string_view::npos; }

// `value` as exactly `width` decimal digits, zero-padded; the caller has made sure it fits.
void PutDigits(char* field, std::size_t width, std::uint64_t value) {
  for (std::size_t i = width; i-- > 0; value /= 10) field[i] = static_cast<char>('0' + value % 10);
}

// `text` right-aligned in a text field, spaces before it; the caller has made sure it fits.
void PutRightAligned(char* field, std::string_view text) {
  const std::size_t lead = kTextFieldWidth - text.size();
  std::memset(field, ' ', lead);
  std::memcpy(field + lead, text.data(), text.size());
}

}  // namespace

MarkerKind ClassifyMarker(const std::uint8_t* bytes, std::size_t count) {
  if (count < static_cast<std::size_t>(kMarkerSize)) return MarkerKind::kUnreadable;
  if (std::memcmp(bytes, kMarkerLead, 5) != 0) return MarkerKind::kNotContainer;
  if (std::memcmp(bytes + 5, kMarkerLegacy, 5) == 0) return MarkerKind::kLegacy;
  if (std::memcmp(bytes + 5, kMarkerClassic, 5) == 0) return MarkerKind::kClassic;
  return MarkerKind::kNotContainer;
}

MarkerKind ClassifyMarker(platform::File& file) {
  std::uint8_t marker[kMarkerSize];
  std::int64_t n = file.Read(marker, sizeof marker);
  return ClassifyMarker(marker, n < 0 ? 0 : static_cast<std::size_t>(n));
}

void MakeMarker(std::uint8_t out[kMarkerSize], std::uint8_t filler0, std::uint8_t filler1) {
  std::memcpy(out, kMarkerLead, 5);
  std::memcpy(out + 5, kMarkerClassic, 5);
  out[10] = filler0;
  out[11] = filler1;
}

std::optional<std::string> FormatText(const char* format, ...) {
  char scratch[kMaxFormattedText + 1];
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(scratch, sizeof scratch, format, args);
  va_end(args);
  if (n < 0 || static_cast<std::size_t>(n) > kMaxFormattedText) return std::nullopt;
  return std::string(scratch, static_cast<std::size_t>(n));
}

bool FormatContainerHeader(std::int64_t count, std::string_view sourceFolder,
                           std::uint8_t out[kHeaderSize]) {
  if (count < 0 || count > std::numeric_limits<std::int32_t>::max()) return false;
  if (sourceFolder.size() > kTextFieldWidth || HasNul(sourceFolder)) return false;
  std::string folder(sourceFolder);
  auto text = FormatText("TVDataEncodeFiles600%.20d%256s", static_cast<int>(count), folder.c_str());
  if (!text || text->size() != static_cast<std::size_t>(kHeaderTextSize)) return false;
  std::memset(out, kPadByte, kHeaderSize);
  std::memcpy(out, text->data(), text->size());
  return true;
}

bool FormatEntryRecord(const EntryRecord& record, std::uint8_t out[kRecordSize]) {
  if (record.kind != EntryKind::kPlain && record.kind != EntryKind::kZipped) return false;
  for (std::int64_t size : {record.sourceSize, record.dataSize, record.storedSize}) {
    if (size < 0 || size > kMaxStoredNumber) return false;
  }
  if (record.name.size() > kTextFieldWidth || record.path.size() > kTextFieldWidth) return false;
  // An embedded NUL would silently cut the text short.
  if (HasNul(record.name) || HasNul(record.path)) return false;
  // Written field by field rather than through vsnprintf: a record per file is a good part of
  // the packing of many small files. The text is what "%.2d%.16llu%.16llu%.16llu%.16lu%256s%256s"
  // gives (zero-padded numbers, names right-aligned with spaces), which every reader expects.
  char* text = reinterpret_cast<char*>(out);
  PutDigits(text, 2, static_cast<std::uint64_t>(record.kind));
  PutDigits(text + 2, 16, static_cast<std::uint64_t>(record.sourceSize));
  PutDigits(text + 18, 16, static_cast<std::uint64_t>(record.dataSize));
  PutDigits(text + 34, 16, static_cast<std::uint64_t>(record.storedSize));
  PutDigits(text + 50, 16, record.timeStamp);
  PutRightAligned(text + 66, record.name);
  PutRightAligned(text + 66 + kTextFieldWidth, record.path);
  std::memset(out + kRecordTextSize, kPadByte, kRecordSize - kRecordTextSize);
  return true;
}

bool ParseContainerHeader(const std::uint8_t plain[kHeaderSize], std::int64_t* count) {
  if (std::memcmp(plain, kHeaderMagic, kHeaderMagicSize) != 0) return false;
  *count = static_cast<std::int64_t>(
      LeadingDigits(Field(plain, 20, 20), static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
  return true;
}

EntryRecord ParseEntryRecord(const std::uint8_t plain[kRecordSize]) {
  EntryRecord record;
  record.kind = static_cast<EntryKind>(LeadingDigits(Field(plain, 0, 2), 99));
  record.sourceSize = ParseDecimal64(Field(plain, 2, 16));
  record.dataSize = ParseDecimal64(Field(plain, 18, 16));
  record.storedSize = ParseDecimal64(Field(plain, 34, 16));
  record.timeStamp = static_cast<std::uint32_t>(
      LeadingDigits(TrimSpaces(Field(plain, 50, 16)), std::numeric_limits<std::uint32_t>::max()));
  record.name = std::string(TrimSpaces(TextField(plain, 66)));
  record.path = std::string(TrimSpaces(TextField(plain, 322)));
  return record;
}

void EncipherHeader(const KeyAndIv& keys, std::uint8_t block[kHeaderSize]) {
  AesContext context;
  AesInit(context, keys.key.data(), keys.iv.data());
  AesCtrApply(context, block, block, kHeaderSize);
}

void EncipherRecord(const KeyAndIv& keys, AesContext& context, std::uint8_t block[kRecordSize]) {
  AesInit(context, keys.key.data(), keys.iv.data());
  AesCtrApply(context, block, block, kRecordSize);
}

ReadStatus ReadContainerHeader(platform::File& file, const KeyAndIv& keys, std::int64_t* count,
                               std::uint8_t* plain) {
  std::uint8_t block[kHeaderSize];
  if (!platform::ReadExactly(file, block, sizeof block)) return ReadStatus::kUnreadable;
  EncipherHeader(keys, block);  // the keystream is its own inverse
  if (!ParseContainerHeader(block, count)) return ReadStatus::kWrongPassword;
  if (plain) std::memcpy(plain, block, sizeof block);
  return ReadStatus::kOk;
}

ReadStatus ReadEntryRecord(platform::File& file, const KeyAndIv& keys, AesContext& context,
                           EntryRecord* record) {
  std::uint8_t block[kRecordSize];
  if (!platform::ReadExactly(file, block, sizeof block)) return ReadStatus::kUnreadable;
  EncipherRecord(keys, context, block);
  *record = ParseEntryRecord(block);
  return ReadStatus::kOk;
}

std::int64_t ParseDecimal64(std::string_view text) {
  text = TrimSpaces(text);
  if (text.empty()) return 0;
  while (text.size() > 1 && text.front() == '0') text.remove_prefix(1);
  bool negative = false;
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  if (text.size() >= 19) return 0;
  // Unsigned arithmetic: characters are not checked, and the wrap must not be undefined.
  std::uint64_t value = 0;
  for (char c : text) value = value * 10 + static_cast<std::uint64_t>(static_cast<std::int64_t>(c) - '0');
  if (negative) value = ~value + 1;
  return static_cast<std::int64_t>(value);
}

}  // namespace tvx
