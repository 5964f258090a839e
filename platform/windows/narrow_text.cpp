// Narrow text on Windows: GB18030 by tables made from the build machine's iconv
// (gb18030_tables.h), so that tvx.exe gives every character the bytes tvx gives it on Linux; the
// system's code page 54936 is not relied on, as Wine does not convert with it. UTF-8 and UTF-16
// are converted here too, with the same strictness as iconv: no surrogates in UTF-8, no lone
// surrogates in UTF-16, no overlong forms.
#include "platform/narrow_text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "gb18030_tables.h"

namespace tvx::platform {
namespace {

namespace gb = gb18030;

constexpr std::uint32_t kBmpFourByteEnd = 39420;  // linear numbers below this are BMP characters
constexpr std::uint32_t kNoCharacter = 0xFFFFFFFF;

bool IsTwoByteTrail(unsigned char c) { return (c >= 0x40 && c <= 0x7E) || (c >= 0x80 && c <= 0xFE); }
bool IsLead(unsigned char c) { return c >= 0x81 && c <= 0xFE; }
bool IsDigit(unsigned char c) { return c >= 0x30 && c <= 0x39; }

// The code point of a four-byte sequence's linear number; kNoCharacter when none.
std::uint32_t FromLinear(std::uint32_t linear) {
  if (linear >= gb::kSupplementaryStart) {
    const std::uint32_t cp = 0x10000 + (linear - gb::kSupplementaryStart);
    return cp <= 0x10FFFF ? cp : kNoCharacter;
  }
  if (linear >= kBmpFourByteEnd) return kNoCharacter;
  const auto* end = std::end(gb::kFourByteRuns);
  const auto* run = std::upper_bound(std::begin(gb::kFourByteRuns), end, linear,
                                     [](std::uint32_t l, const gb::FourByteRun& r) { return l < r.linear; });
  if (run == std::begin(gb::kFourByteRuns)) return kNoCharacter;
  --run;
  return linear - run->linear < run->length ? run->codePoint + (linear - run->linear) : kNoCharacter;
}

// Decodes the GB18030 sequence at text[at]; its code point and length, or kNoCharacter.
std::uint32_t DecodeAt(std::string_view text, std::size_t at, std::size_t* length) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(text[at + i]); };
  const std::size_t left = text.size() - at;
  if (b(0) < 0x80) {
    *length = 1;
    return b(0);
  }
  if (!IsLead(b(0)) || left < 2) return kNoCharacter;
  if (IsTwoByteTrail(b(1))) {
    const std::size_t index = (b(0) - 0x81) * 190 + (b(1) < 0x7F ? b(1) - 0x40 : b(1) - 0x41);
    const std::uint32_t cp = gb::kTwoByte[index];
    if (cp == 0) return kNoCharacter;
    *length = 2;
    return cp;
  }
  if (!IsDigit(b(1)) || left < 4 || !IsLead(b(2)) || !IsDigit(b(3))) return kNoCharacter;
  const std::uint32_t linear = (((b(0) - 0x81u) * 10 + (b(1) - 0x30u)) * 126 + (b(2) - 0x81u)) * 10 + (b(3) - 0x30u);
  const std::uint32_t cp = FromLinear(linear);
  if (cp != kNoCharacter) *length = 4;
  return cp;
}

// The bytes of every character, packed as length << 24 | bytes (two or, for four-byte
// sequences, the linear number); 0 where the character has none: a table for the BMP, and the few
// characters above it that do not follow the formula. Built on first use.
class Encoder {
 public:
  Encoder() : codes_(0x10000, 0) {
    for (const gb::FourByteRun& run : gb::kFourByteRuns) {
      for (std::uint32_t i = 0; i < run.length; ++i) codes_[run.codePoint + i] = 4u << 24 | (run.linear + i);
    }
    for (std::uint32_t index = 0; index < 126 * 190; ++index) {
      const std::uint32_t cp = gb::kTwoByte[index];
      if (cp == 0) continue;
      const std::uint32_t lead = 0x81 + index / 190;
      const std::uint32_t trailIndex = index % 190;
      const std::uint32_t trail = trailIndex < 0x3F ? 0x40 + trailIndex : 0x41 + trailIndex;
      Set(cp, 2u << 24 | lead << 8 | trail);
    }
    for (const gb::EncodeException& e : gb::kEncodeExceptions) {
      if (e.codePoint < 0x80) continue;
      std::uint32_t code = 0;
      if (e.length == 2) code = 2u << 24 | e.bytes[0] << 8 | e.bytes[1];
      if (e.length == 4) {
        code = 4u << 24 | ((((e.bytes[0] - 0x81u) * 10 + (e.bytes[1] - 0x30u)) * 126 + (e.bytes[2] - 0x81u)) * 10 +
                           (e.bytes[3] - 0x30u));
      }
      Set(e.codePoint, code);
    }
    std::sort(above_.begin(), above_.end());
  }

  // Appends the bytes of `cp`; false when it has none.
  bool Append(std::uint32_t cp, std::string& out) const {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
      return true;
    }
    if (cp > 0x10FFFF) return false;
    std::uint32_t code;
    if (cp < 0x10000) {
      code = codes_[cp];
    } else {
      const auto special = std::lower_bound(above_.begin(), above_.end(), std::pair<std::uint32_t, std::uint32_t>(cp, 0));
      const bool listed = special != above_.end() && special->first == cp;
      // Above the BMP the formula holds for every character that is not listed.
      code = listed ? special->second : 4u << 24 | (gb::kSupplementaryStart + (cp - 0x10000));
    }
    std::uint32_t linear;
    {
      if (code == 0) return false;
      if (code >> 24 == 2) {
        out += static_cast<char>(code >> 8 & 0xFF);
        out += static_cast<char>(code & 0xFF);
        return true;
      }
      linear = code & 0xFFFFFF;
    }
    out += static_cast<char>(0x81 + linear / 12600);
    out += static_cast<char>(0x30 + linear / 1260 % 10);
    out += static_cast<char>(0x81 + linear / 10 % 126);
    out += static_cast<char>(0x30 + linear % 10);
    return true;
  }

 private:
  void Set(std::uint32_t cp, std::uint32_t code) {
    if (cp < 0x10000) {
      codes_[cp] = code;
      return;
    }
    for (auto& [point, existing] : above_) {
      if (point == cp) {
        existing = code;
        return;
      }
    }
    above_.emplace_back(cp, code);
  }

  std::vector<std::uint32_t> codes_;
  std::vector<std::pair<std::uint32_t, std::uint32_t>> above_;  // code point, code; sorted
};

const Encoder& TheEncoder() {
  static const Encoder encoder;  // thread-safe initialisation
  return encoder;
}

void AppendUtf8(std::uint32_t cp, std::string& out) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | cp >> 6);
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | cp >> 12);
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | cp >> 18);
    out += static_cast<char>(0x80 | (cp >> 12 & 0x3F));
    out += static_cast<char>(0x80 | (cp >> 6 & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

void AppendUtf16(std::uint32_t cp, std::u16string& out) {
  if (cp < 0x10000) {
    out += static_cast<char16_t>(cp);
  } else {
    out += static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
    out += static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
  }
}

// Decodes the UTF-8 sequence at text[at]; kNoCharacter for an invalid one.
std::uint32_t DecodeUtf8At(std::string_view text, std::size_t at, std::size_t* length) {
  const auto lead = static_cast<unsigned char>(text[at]);
  if (lead < 0x80) {
    *length = 1;
    return lead;
  }
  std::size_t n;
  std::uint32_t cp, least;
  if (lead >= 0xC2 && lead <= 0xDF) {
    n = 2, cp = lead & 0x1F, least = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    n = 3, cp = lead & 0x0F, least = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    n = 4, cp = lead & 0x07, least = 0x10000;
  } else {
    return kNoCharacter;
  }
  if (text.size() - at < n) return kNoCharacter;
  for (std::size_t i = 1; i < n; ++i) {
    const auto c = static_cast<unsigned char>(text[at + i]);
    if ((c & 0xC0) != 0x80) return kNoCharacter;
    cp = cp << 6 | (c & 0x3F);
  }
  if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return kNoCharacter;
  *length = n;
  return cp;
}

}  // namespace

std::optional<std::string> NarrowToUtf8(std::string_view narrow) {
  std::string out;
  out.reserve(narrow.size() * 3 / 2);
  for (std::size_t at = 0, length = 0; at < narrow.size(); at += length) {
    const std::uint32_t cp = DecodeAt(narrow, at, &length);
    if (cp == kNoCharacter) return std::nullopt;
    AppendUtf8(cp, out);
  }
  return out;
}

std::string NarrowToUtf8Shown(std::string_view narrow) {
  std::string out;
  out.reserve(narrow.size() * 3 / 2);
  for (std::size_t at = 0, length = 0; at < narrow.size(); at += length) {
    std::uint32_t cp = DecodeAt(narrow, at, &length);
    if (cp == kNoCharacter) {
      cp = 0xFFFD;
      length = 1;
    }
    AppendUtf8(cp, out);
  }
  return out;
}

std::optional<std::string> Utf8ToNarrow(std::string_view utf8) {
  const Encoder& encoder = TheEncoder();
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t at = 0, length = 0; at < utf8.size(); at += length) {
    const std::uint32_t cp = DecodeUtf8At(utf8, at, &length);
    if (cp == kNoCharacter || !encoder.Append(cp, out)) return std::nullopt;
  }
  return out;
}

std::optional<std::u16string> NarrowToUtf16(std::string_view narrow) {
  std::u16string out;
  out.reserve(narrow.size());
  for (std::size_t at = 0, length = 0; at < narrow.size(); at += length) {
    const std::uint32_t cp = DecodeAt(narrow, at, &length);
    if (cp == kNoCharacter) return std::nullopt;
    AppendUtf16(cp, out);
  }
  return out;
}

std::optional<std::string> Utf16ToNarrow(std::u16string_view utf16) {
  const Encoder& encoder = TheEncoder();
  std::string out;
  out.reserve(utf16.size() * 2);
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    std::uint32_t cp = utf16[i];
    if (cp >= 0xD800 && cp <= 0xDBFF) {
      if (i + 1 == utf16.size() || utf16[i + 1] < 0xDC00 || utf16[i + 1] > 0xDFFF) return std::nullopt;
      cp = 0x10000 + ((cp - 0xD800) << 10) + (utf16[++i] - 0xDC00);
    } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
      return std::nullopt;
    }
    if (!encoder.Append(cp, out)) return std::nullopt;
  }
  return out;
}

}  // namespace tvx::platform
