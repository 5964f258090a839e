#include "cli/text.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "cli/display_width.h"
#include "platform/narrow_text.h"

namespace tvx::cli {
namespace {

std::size_t SequenceLength(unsigned char lead) {
  if (lead < 0x80) return 1;
  if (lead >= 0xF0) return 4;
  if (lead >= 0xE0) return 3;
  if (lead >= 0xC0) return 2;
  return 1;  // a stray continuation byte
}

// The length of the well-formed UTF-8 sequence at `at`, or 0 when there is none (a stray or
// missing continuation byte, an overlong form, a surrogate, a value past U+10FFFF).
std::size_t WellFormedLength(std::string_view utf8, std::size_t at) {
  const auto lead = static_cast<unsigned char>(utf8[at]);
  if (lead < 0x80) return 1;
  const std::size_t length = lead >= 0xF5 ? 0 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || at + length > utf8.size()) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((static_cast<unsigned char>(utf8[at + i]) & 0xC0) != 0x80) return 0;
  }
  const auto second = static_cast<unsigned char>(utf8[at + 1]);
  if ((lead == 0xE0 && second < 0xA0) || (lead == 0xED && second >= 0xA0) || (lead == 0xF0 && second < 0x90) ||
      (lead == 0xF4 && second >= 0x90)) {
    return 0;
  }
  return length;
}

std::uint32_t CodePoint(std::string_view utf8, std::size_t at, std::size_t length) {
  auto c = static_cast<unsigned char>(utf8[at]);
  if (length == 1) return c;
  std::uint32_t value = c & (0x7F >> length);
  for (std::size_t i = 1; i < length && at + i < utf8.size(); ++i) {
    value = (value << 6) | (static_cast<unsigned char>(utf8[at + i]) & 0x3F);
  }
  return value;
}

// Characters that change how the text around them is shown without showing themselves.
bool IsInvisibleMark(std::uint32_t cp) {
  return (cp >= 0x200B && cp <= 0x200F) || (cp >= 0x202A && cp <= 0x202E) || (cp >= 0x2066 && cp <= 0x2069);
}

// On Windows "\" is the separator of every path shown and no file name holds one, so it is shown
// as it is; elsewhere it may be part of a name and is doubled, as ls -b does, so that an escape
// cannot be told from a name.
#ifdef _WIN32
constexpr bool kDoubleBackslash = false;
#else
constexpr bool kDoubleBackslash = true;
#endif

void AppendOctal(std::string& out, unsigned char c) {
  char escaped[8];
  std::snprintf(escaped, sizeof escaped, "\\%03o", c);
  out += escaped;
}

}  // namespace

std::string EscapedForTerminal(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (std::size_t i = 0; i < utf8.size();) {
    const auto c = static_cast<unsigned char>(utf8[i]);
    const std::size_t length = std::max<std::size_t>(WellFormedLength(utf8, i), 1);
    const std::uint32_t cp = CodePoint(utf8, i, length);
    if (length == 1) {
      switch (c) {
        case '\\': out += kDoubleBackslash ? "\\\\" : "\\"; break;
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\t': out += "\\t"; break;
        case '\n': out += "\\n"; break;
        case '\v': out += "\\v"; break;
        case '\f': out += "\\f"; break;
        case '\r': out += "\\r"; break;
        default:
          if (c < 0x20 || c >= 0x7F) {
            AppendOctal(out, c);
          } else {
            out += static_cast<char>(c);
          }
      }
    } else if ((cp >= 0x80 && cp <= 0x9F) || IsInvisibleMark(cp)) {
      for (std::size_t k = 0; k < length; ++k) AppendOctal(out, static_cast<unsigned char>(utf8[i + k]));
    } else {
      out.append(utf8.substr(i, length));
    }
    i += length;
  }
  return out;
}

bool IsValidUtf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = WellFormedLength(text, i);
    if (length == 0) return false;
    i += length;
  }
  return true;
}

std::string PaddedToWidth(std::string_view utf8, std::size_t columns) {
  std::string out(utf8);
  const std::size_t width = DisplayWidth(utf8);
  if (width < columns) out.append(columns - width, ' ');
  return out;
}

std::string DisplayText(std::string_view narrow) { return platform::NarrowToUtf8Shown(narrow); }

std::string TerminalSafe(std::string_view utf8) {
  std::string escaped = EscapedForTerminal(utf8);
  // When nothing but backslashes was escaped the name is shown as it is; once anything else is,
  // its backslashes are escaped too, so that the escapes can be told from the name.
  std::string backslashesOnly;
  for (char c : utf8) {
    backslashesOnly += c;
    if (c == '\\' && kDoubleBackslash) backslashesOnly += c;
  }
  return escaped == backslashesOnly ? std::string(utf8) : escaped;
}

std::string Quoted(std::string_view utf8) {
  // Names in messages may come from a container: what a terminal would obey is shown instead.
  return '"' + TerminalSafe(utf8) + '"';
}

std::string JsonString(std::string_view utf8) {
  std::string out = "\"";
  for (char ch : utf8) {
    const auto c = static_cast<unsigned char>(ch);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char escaped[8];
          std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
          out += escaped;
        } else {
          out += ch;
        }
    }
  }
  return out + "\"";
}

std::size_t DisplayWidth(std::string_view utf8) {
  std::size_t width = 0;
  for (std::size_t i = 0; i < utf8.size();) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8[i]));
    width += static_cast<std::size_t>(CharacterColumns(CodePoint(utf8, i, length)));
    i += length;
  }
  return width;
}

std::string FitToWidth(std::string_view utf8, std::size_t columns) {
  std::size_t width = 0;
  std::size_t i = 0;
  while (i < utf8.size()) {
    const std::size_t length = SequenceLength(static_cast<unsigned char>(utf8[i]));
    const auto w = static_cast<std::size_t>(CharacterColumns(CodePoint(utf8, i, length)));
    if (width + w > columns) break;
    width += w;
    i += length;
  }
  return std::string(utf8.substr(0, i));
}

}  // namespace tvx::cli
