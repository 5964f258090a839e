#include "engine/classic/field_fit.h"

namespace tvx {
namespace {

bool InRange(unsigned char c, unsigned lo, unsigned hi) { return c >= lo && c <= hi; }

// The longest prefix of `text` of at most `limit` bytes that ends at a character boundary.
std::size_t PrefixLength(std::string_view text, std::size_t limit) {
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t next = pos + CharacterLength(text, pos);
    if (next > limit) break;
    pos = next;
  }
  return pos;
}

}  // namespace

std::size_t CharacterLength(std::string_view text, std::size_t pos) {
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  if (!InRange(at(pos), 0x81, 0xFE) || pos + 1 >= text.size()) return 1;
  unsigned char second = at(pos + 1);
  if (InRange(second, 0x30, 0x39)) {
    bool four = pos + 3 < text.size() && InRange(at(pos + 2), 0x81, 0xFE) && InRange(at(pos + 3), 0x30, 0x39);
    return four ? 4 : 1;
  }
  return InRange(second, 0x40, 0x7E) || InRange(second, 0x80, 0xFE) ? 2 : 1;
}

std::string FitNameField(std::string_view name, std::size_t width) {
  if (name.size() <= width) return std::string(name);
  // An extension longer than a quarter of the field is more likely part of the name.
  std::size_t dot = name.rfind('.');
  std::string_view extension;
  if (dot != std::string_view::npos && dot > 0 && name.size() - dot <= width / 4) extension = name.substr(dot);
  std::string_view stem = name.substr(0, name.size() - extension.size());
  std::string out(stem.substr(0, PrefixLength(stem, width - extension.size())));
  out += extension;
  return out;
}

std::string FitPathField(std::string_view path, std::size_t width) {
  if (path.size() <= width) return std::string(path);
  if (width < sizeof kOmission) return std::string(path.substr(0, PrefixLength(path, width)));
  const std::size_t room = width - (sizeof kOmission - 1);
  // Character boundaries can only be found from the start of the text.
  std::size_t pos = 0;
  while (pos < path.size() && path.size() - pos > room) pos += CharacterLength(path, pos);
  return kOmission + std::string(path.substr(pos));
}

}  // namespace tvx
