#include "platform/path.h"

namespace tvx::platform {
namespace {

bool IsSeparator(char c) { return c == kSeparator || (kSlashAndColonSeparate && c == '/'); }

// The length of the GB18030 character that starts at path[at]: a lead byte takes its trail bytes
// along when they are there, any other byte stands alone. "/" is never a trail byte, so on Linux
// this finds every "/" a plain byte search finds.
std::size_t CharacterLength(std::string_view path, std::size_t at) {
  const auto b = [&](std::size_t i) { return static_cast<unsigned char>(path[at + i]); };
  const std::size_t left = path.size() - at;
  if (b(0) < 0x81 || b(0) == 0xFF || left < 2) return 1;
  if ((b(1) >= 0x40 && b(1) <= 0x7E) || (b(1) >= 0x80 && b(1) <= 0xFE)) return 2;
  if (left >= 4 && b(1) >= 0x30 && b(1) <= 0x39 && b(2) >= 0x81 && b(2) <= 0xFE && b(3) >= 0x30 && b(3) <= 0x39) {
    return 4;
  }
  return 1;
}

// The position of the last separator; npos when none.
std::size_t FindLastSeparator(std::string_view path) {
  std::size_t last = std::string_view::npos;
  for (std::size_t at = FindSeparator(path); at != std::string_view::npos; at = FindSeparator(path, at + 1)) {
    last = at;
  }
  return last;
}

}  // namespace

std::size_t FindSeparator(std::string_view path, std::size_t from) {
  for (std::size_t at = from; at < path.size(); at += CharacterLength(path, at)) {
    if (IsSeparator(path[at])) return at;
  }
  return std::string_view::npos;
}

std::string LastComponent(std::string_view path) {
  size_t pos = FindLastSeparator(path);
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

std::string FolderPart(std::string_view path) {
  size_t pos = FindLastSeparator(path);
  return pos == std::string_view::npos ? std::string() : std::string(path.substr(0, pos));
}

std::string ContainingFolder(std::string_view path) {
  const size_t pos = FindLastSeparator(path);
  if (pos == std::string_view::npos) return {};
  const bool top = pos == 0 || (kSlashAndColonSeparate && pos == 2 && path[1] == ':');
  return std::string(path.substr(0, top ? pos + 1 : pos));
}

std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && FindLastSeparator(out) != out.size() - 1) out += kSeparator;
  out += name;
  return out;
}

std::string LastComponentAnySeparator(std::string_view path) {
  size_t pos = path.find_last_of("\\/:");
  return std::string(pos == std::string_view::npos ? path : path.substr(pos + 1));
}

}  // namespace tvx::platform
