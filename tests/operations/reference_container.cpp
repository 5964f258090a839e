/*
 * Writes and parses whole classic containers in memory. The layout is 12 plain marker bytes, a
 * 304-byte encrypted header, then for each entry a 592-byte encrypted record followed by its data,
 * zero-padded to 16 bytes. Each Ctr call restarts the keystream at the same fixed IV, so the
 * header and every record begin the same keystream, and an entry's data continue its record's
 * keystream. Write builds this from Entry values and options that can bend it into damaged shapes;
 * Read checks every field and stops at the first fault.
 */
#include "reference_container.h"

#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "reference_cipher.h"

namespace tvx::reference {
namespace {

// The fixed patterns, as docs/container-format.md gives them.
constexpr char kKeyPatternHex[] = "3a7f1c92d4e85b069c21f3ad5b6e8417";
constexpr char kIvPatternHex[] = "81c4e2f90b5d7a36e7932c486fa15db0";

std::string FromHex(const char* hex) {
  std::string out;
  // Reads pairs of hex digits; a lone trailing digit is dropped.
  for (std::size_t i = 0; hex[i] && hex[i + 1]; i += 2) {
    out.push_back(static_cast<char>(std::stoi(std::string(hex + i, 2), nullptr, 16)));
  }
  return out;
}

// The password, with outer spaces removed and cut to 16 bytes, overwrites the start of the key
// pattern. For example " ab " replaces the first two bytes, and an all-space password leaves the
// pattern as it is.
std::string Key(const std::string& password) {
  std::string key = FromHex(kKeyPatternHex);
  std::size_t first = password.find_first_not_of(' ');
  std::string trimmed = first == std::string::npos ? "" : password.substr(first, password.find_last_not_of(' ') - first + 1);
  trimmed = trimmed.substr(0, 16);
  key.replace(0, trimmed.size(), trimmed);
  return key;
}

// One keystream from the IV over `text` (a multiple of 16 bytes long).
std::string Ctr(const std::string& password, const std::string& text) {
  return Aes128Ctr(Key(password), FromHex(kIvPatternHex), text);
}

std::string Trim(std::string s) {
  std::size_t first = s.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return s.substr(first, s.find_last_not_of(' ') - first + 1);
}

// Digits only; anything else is damage in this strict reader.
std::optional<std::uint64_t> Number(const std::string& field) {
  // An empty field counts as damage, not as zero.
  if (field.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : field) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

}  // namespace

std::string RecordText(const Entry& e) {
  char text[600];
  // %.2d and %.16llu zero-fill numbers (kind 3 becomes "03"), while %256s right-aligns names
  // behind spaces, which Read's Trim removes. For fields that fit, this gives 2 + 4×16 + 2×256 =
  // 578 bytes.
  int n = std::snprintf(text, sizeof text, "%.2d%.16llu%.16llu%.16llu%.16lu%256s%256s", e.kind,
                        static_cast<unsigned long long>(e.sourceSize), static_cast<unsigned long long>(e.dataSize),
                        static_cast<unsigned long long>(e.storedSize), static_cast<unsigned long>(e.timeStamp),
                        e.name.c_str(), e.path.c_str());
  return std::string(text, static_cast<std::size_t>(n));
}

std::string Write(const std::string& password, const std::vector<Entry>& entries, const WriteOptions& options) {
  std::string out = "7064345821";
  // The two filler bytes complete the 12 plain bytes after the 10-character marker.
  out.push_back(options.filler[0]);
  out.push_back(options.filler[1]);
  char header[400];
  int n = std::snprintf(header, sizeof header, "TVDataEncodeFiles600%.20llu%256s",
                        static_cast<unsigned long long>(options.count.value_or(entries.size())), options.folder.c_str());
  std::string headerText(header, static_cast<std::size_t>(n));
  // 20 magic + 20 count + 256 folder = 296 bytes, padded with 0x11 to 304; those last 8 bytes are
  // what Read keeps as headerTail.
  headerText.resize(304, '\x11');
  out += Ctr(password, headerText);
  for (const Entry& e : entries) {
    std::string text = e.rawText.empty() ? RecordText(e) : e.rawText;
    text.resize(592, '\x11');
    // The record's sizes come from the Entry fields as given, not from `data`, so a test can make
    // them disagree; the data are padded with zeros, for example 5000 → 5008.
    std::string data = e.data;
    data.resize((data.size() + 15) / 16 * 16, '\0');
    // Record and data are encrypted in one call, so the data continue the record's keystream.
    std::string sealed = Ctr(password, text + data);
    if (options.dataBytesWritten) sealed.resize(592 + std::min<std::size_t>(*options.dataBytesWritten, data.size()));
    out += sealed;
  }
  return out;
}

std::optional<Container> Read(const std::string& bytes, const std::string& password, std::string* error) {
  auto fail = [&](const char* why) {
    *error = why;
    return std::nullopt;
  };
  if (bytes.size() < 316) return fail("shorter than marker and header");
  if (bytes.compare(0, 10, "7064345821") != 0) return fail("no classic marker");
  Container c;
  c.marker = bytes.substr(0, 12);
  std::string header = Ctr(password, bytes.substr(12, 304));
  if (header.compare(0, 20, "TVDataEncodeFiles600") != 0) return fail("wrong password");
  auto count = Number(header.substr(20, 20));
  if (!count) return fail("count is not a number");
  c.count = *count;
  c.folderField = header.substr(40, 256);
  c.headerTail = header.substr(296, 8);
  std::size_t pos = 316;
  for (std::uint64_t k = 0; k < c.count; ++k) {
    // `pos` never passes the end of `bytes`, because the header check and each entry's size check
    // keep it there, so this subtraction cannot wrap.
    if (bytes.size() - pos < 592) return fail("record cut off");
    std::string record = Ctr(password, bytes.substr(pos, 592));
    Entry e;
    auto kind = Number(record.substr(0, 2));
    auto sourceSize = Number(record.substr(2, 16));
    auto dataSize = Number(record.substr(18, 16));
    auto storedSize = Number(record.substr(34, 16));
    auto timeStamp = Number(record.substr(50, 16));
    if (!kind || !sourceSize || !dataSize || !storedSize || !timeStamp) return fail("record field is not a number");
    // Bytes 578 to 591 must be the writer's 0x11 padding.
    if (record.substr(578) != std::string(14, '\x11')) return fail("record padding");
    e.kind = static_cast<int>(*kind);
    e.sourceSize = *sourceSize;
    e.dataSize = *dataSize;
    e.storedSize = *storedSize;
    e.timeStamp = static_cast<std::uint32_t>(*timeStamp);
    e.name = Trim(record.substr(66, 256));
    e.path = Trim(record.substr(322, 256));
    // For example, dataSize 5000 needs storedSize 5008, and dataSize 0 needs 0.
    if (e.storedSize != (e.dataSize + 15) / 16 * 16) return fail("stored size is not the data size rounded up");
    if (bytes.size() - pos - 592 < e.storedSize) return fail("data cut off");
    // The data continue the record's keystream.
    std::string stream = Ctr(password, bytes.substr(pos, 592 + e.storedSize));
    e.data = stream.substr(592, e.dataSize);
    // The padding between dataSize and storedSize must decrypt to zeros.
    if (stream.substr(592 + e.dataSize) != std::string(e.storedSize - e.dataSize, '\0')) return fail("data padding");
    pos += 592 + e.storedSize;
    c.entries.push_back(std::move(e));
  }
  // A container with any bytes after the last entry is refused.
  if (pos != bytes.size()) return fail("bytes after the last entry");
  return c;
}

}  // namespace tvx::reference
