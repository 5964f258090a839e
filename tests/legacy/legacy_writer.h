// A test-only writer of legacy 2.x containers, built from the format description alone (it shares
// nothing with the decoder but the cipher and the two patterns), so that the tests can make the
// containers they decode, damaged ones included.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/cipher/aes.h"
#include "engine/settings.h"
#include "platform/narrow_text.h"

namespace tvx::testing {

struct LegacyFixtureEntry {
  std::u16string name;  // as the 2.x program stored it: "\" between folders
  std::string data;
  std::optional<std::uint64_t> declaredSize;  // a size field that lies about the data
};

struct LegacyFixture {
  std::string password = "secret";
  std::vector<LegacyFixtureEntry> entries;
  std::optional<std::u16string> countField;  // header count text instead of the entry count
  std::optional<std::uint64_t> total;        // total size instead of the sum of the sizes
  // Fills the unused record places of the last directory block with a well-formed record named
  // "unread.txt", which a decoder reading too far would write.
  bool fillUnusedRecords = true;
};

namespace legacy_writer_detail {

inline std::u16string Ascii(const std::string& text) { return std::u16string(text.begin(), text.end()); }

inline std::u16string PadLeft(std::u16string text, std::size_t width) {
  if (text.size() < width) text.insert(0, width - text.size(), u' ');
  return text;
}

inline std::u16string PadRight(std::u16string text, std::size_t width) {
  if (text.size() < width) text.append(width - text.size(), u' ');
  return text;
}

// A text block: the wide text in the narrow code page, then zero bytes up to 4096.
inline std::string TextBlock(const std::u16string& text) {
  std::string block = platform::Utf16ToNarrow(text).value();
  if (block.size() > 4096) throw std::length_error("text block too long");
  block.resize(4096, '\0');
  return block;
}

inline std::u16string Record(const std::u16string& name, std::uint64_t size) {
  return PadRight(name, 256) + PadLeft(Ascii(std::to_string(size)), 50) +
         PadRight(u"2009-06-01 12:00:00 C:\\Documents\\source", 144);
}

inline std::array<std::uint8_t, 16> Key(const std::string& password) {
  const std::size_t first = password.find_first_not_of(" \t\r\n\v\f");
  const std::string trimmed =
      first == std::string::npos ? "" : password.substr(first, password.find_last_not_of(" \t\r\n\v\f") - first + 1);
  std::array<std::uint8_t, 16> key = kKeyPattern;
  for (std::size_t i = 0; i < 16; ++i) {
    if (i < trimmed.size()) {
      key[i] = static_cast<std::uint8_t>(trimmed[i]);
    } else if (i < trimmed.size() + 2) {
      key[i] = 0;
    }
  }
  return key;
}

}  // namespace legacy_writer_detail

// The bytes of a 2.x container holding `fixture`.
inline std::string WriteLegacyContainer(const LegacyFixture& fixture) {
  using namespace legacy_writer_detail;
  std::uint64_t sum = 0;
  for (const auto& e : fixture.entries) sum += e.data.size();

  std::string plain;
  plain += TextBlock(u"TVData Encode FilesM" +
                     fixture.countField.value_or(PadLeft(Ascii(std::to_string(fixture.entries.size())), 20)) +
                     PadLeft(Ascii(std::to_string(fixture.total.value_or(sum))), 100) +
                     PadRight(u"C:\\Documents\\source", 256));
  for (std::size_t first = 0; first < fixture.entries.size(); first += 8) {
    std::u16string text;
    for (std::size_t j = first; j < first + 8; ++j) {
      if (j < fixture.entries.size()) {
        const auto& e = fixture.entries[j];
        text += Record(e.name, e.declaredSize.value_or(e.data.size()));
      } else if (fixture.fillUnusedRecords) {
        text += Record(u"unread.txt", 5);
      }
    }
    plain += TextBlock(text);
  }
  for (const auto& e : fixture.entries) {
    plain += e.data;
    plain.append((16 - e.data.size() % 16) % 16, '\0');
  }

  const std::array<std::uint8_t, 16> key = Key(fixture.password);
  std::array<std::uint8_t, 16> iv = kIvPattern;
  iv[0] = iv[1] = 0;
  AesContext context;
  AesInit(context, key.data(), iv.data());
  auto* bytes = reinterpret_cast<std::uint8_t*>(plain.data());
  AesCtrApply(context, bytes, bytes, static_cast<std::int32_t>(plain.size()));  // one keystream
  return std::string("7064384352\0\x7f", 12) + plain;
}

}  // namespace tvx::testing
