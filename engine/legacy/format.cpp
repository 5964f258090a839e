/*
 * Parses the decrypted blocks of the 2.x format: a header and directory blocks made of fixed-width
 * fields. Field widths are counted in UTF-16 units over GB18030 text. Also checks the marker and
 * derives the cipher key and IV from the password. LegacyText maps a unit index to a byte offset
 * so that Chars can cut fields out. The header and directory parsers build on Chars and hand the
 * field text to the number parsers.
 */
#include "engine/legacy/format.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "engine/classic/format.h"
#include "engine/settings.h"

namespace tvx {
namespace {

// Matches space and the control characters tab through carriage return.
bool IsWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

std::string_view TrimWhiteSpace(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsWhiteSpace(text.back())) text.remove_suffix(1);
  return text;
}

bool InRange(std::uint8_t b, std::uint8_t low, std::uint8_t high) { return b >= low && b <= high; }

// Length in bytes of the GB18030 character at text[at], and how many UTF-16 units it becomes.
void MeasureCharacter(std::string_view text, std::size_t at, std::size_t* bytes, int* units) {
  // Any lead byte outside 0x81..0xFE, or a last byte, counts as one byte and one unit; so does a
  // lead byte with no valid trail. For example, 81 30 81 30 is four bytes and one unit, while 90
  // 30 81 30 is four bytes and two units.
  auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(text[at + i]); };
  const std::size_t left = text.size() - at;
  *bytes = 1;
  *units = 1;
  if (!InRange(byte(0), 0x81, 0xFE) || left < 2) return;
  if (InRange(byte(1), 0x40, 0x7E) || InRange(byte(1), 0x80, 0xFE)) {
    *bytes = 2;
  } else if (InRange(byte(1), 0x30, 0x39) && left >= 4 && InRange(byte(2), 0x81, 0xFE) &&
             InRange(byte(3), 0x30, 0x39)) {
    *bytes = 4;
    if (byte(0) >= 0x90) *units = 2;  // beyond the basic plane: a surrogate pair
  }
}

}  // namespace

bool IsLegacyMarker(const std::uint8_t marker[12]) {
  const char* text = reinterpret_cast<const char*>(marker);
  // The marker need not be terminated: its length is capped at 12. At least 10 characters must be
  // present, with the first five and last five matching the two expected parts.
  std::string_view view(text, strnlen(text, 12));
  return view.size() >= 10 && view.substr(0, 5) == kMarkerLead &&
         view.substr(view.size() - 5) == kMarkerLegacy;
}

KeyAndIv DeriveLegacyKeyAndIv(std::string_view password) {
  std::string_view trimmed = TrimWhiteSpace(password);
  KeyAndIv out{kKeyPattern, kIvPattern};
  // The key is the first 16 bytes, at most, of the trimmed password, laid over kKeyPattern, with
  // the two bytes after it zeroed while they fall inside 16. For "abc", bytes 0–2 are the text,
  // bytes 3–4 are zero, and the rest keep the pattern.
  const std::size_t length = std::min<std::size_t>(trimmed.size(), 16);
  std::copy_n(trimmed.begin(), length, out.key.begin());
  for (std::size_t i = length; i < length + 2 && i < 16; ++i) out.key[i] = 0;
  out.iv[0] = 0;
  out.iv[1] = 0;
  return out;
}

LegacyText::LegacyText(const std::uint8_t* block, std::size_t size)
    : text_(reinterpret_cast<const char*>(block), strnlen(reinterpret_cast<const char*>(block), size)) {
  // starts_ holds one byte offset per UTF-16 unit, plus the end. No character gives more units
  // than bytes, so text size + 1 is enough.
  starts_.reserve(text_.size() + 1);
  std::size_t at = 0;
  while (at < text_.size()) {
    std::size_t bytes;
    int units;
    MeasureCharacter(text_, at, &bytes, &units);
    starts_.push_back(static_cast<std::uint16_t>(at));
    // A field that starts inside a surrogate pair begins after the character.
    if (units == 2) starts_.push_back(static_cast<std::uint16_t>(at + bytes));
    at += bytes;
  }
  starts_.push_back(static_cast<std::uint16_t>(text_.size()));
}

std::string_view LegacyText::Chars(std::size_t first, std::size_t count) const {
  const std::size_t end = size();
  const std::size_t from = std::min(first, end);
  // Capping count first keeps from + count from overflowing. The unit range is clamped to the
  // text, so an out-of-range field comes back empty.
  const std::size_t to = std::min(from + std::min(count, end), end);
  return text_.substr(starts_[from], starts_[to] - starts_[from]);
}

bool ParseLegacyHeader(const std::uint8_t block[kLegacyBlockSize], LegacyHeader* header) {
  LegacyText text(block, kLegacyBlockSize);
  // A wrong key decrypts the block to text that fails this check.
  if (text.Chars(0, 20) != kLegacyHeaderMagic) return false;
  header->count = ParseLegacyCount(text.Chars(20, 20));
  header->total = ParseLegacyNumber(text.Chars(40, 100));
  return true;
}

void ParseLegacyDirectoryBlock(const std::uint8_t block[kLegacyBlockSize], int records,
                               std::vector<LegacyEntry>& entries) {
  LegacyText text(block, kLegacyBlockSize);
  // A record count outside 0..kLegacyEntriesPerBlock is clamped into that range.
  records = std::clamp(records, 0, kLegacyEntriesPerBlock);
  for (int r = 0; r < records; ++r) {
    const std::size_t base = static_cast<std::size_t>(r) * kLegacyRecordChars;
    LegacyEntry entry;
    entry.name = std::string(TrimWhiteSpace(text.Chars(base, kLegacyNameChars)));
    entry.size = ParseLegacyNumber(text.Chars(base + kLegacyNameChars, kLegacySizeChars));
    entries.push_back(std::move(entry));
  }
}

std::uint64_t ParseLegacyNumber(std::string_view text) {
  while (!text.empty() && (text.front() == '0' || text.front() == ' ')) text.remove_prefix(1);
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');  // wraps modulo 2^64
  }
  return value;
}

std::int32_t ParseLegacyCount(std::string_view text) {
  while (!text.empty() && IsWhiteSpace(text.front())) text.remove_prefix(1);
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  constexpr std::int64_t kLimit = std::numeric_limits<std::int32_t>::max();
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    // The value is capped at the limit + 1, so the multiplication never overflows. Digits are read
    // up to the first non-digit: "12ab" gives 12, and "-99999999999" gives the smallest int32.
    value = std::min<std::int64_t>(value * 10 + (c - '0'), kLimit + 1);
  }
  if (negative) return static_cast<std::int32_t>(std::max(-value, -kLimit - 1));
  return static_cast<std::int32_t>(std::min(value, kLimit));
}

}  // namespace tvx
