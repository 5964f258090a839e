#include "engine/output_names.h"

#include "platform/narrow_text.h"
#include "platform/path.h"

namespace tvx {
namespace {

// An extension longer than this is part of the name, not a type to keep.
constexpr std::size_t kMaxKeptExtension = 32;

// The length of the longest start of `utf8` of at most `limit` bytes that ends on a character
// boundary.
std::size_t CutAtCharacter(std::string_view utf8, std::size_t limit) {
  if (utf8.size() <= limit) return utf8.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(utf8[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

std::string FitFileName(const std::string& name, std::string_view suffix) {
  // A name that is not valid narrow text is worked on in its own bytes: the file system call
  // decides what becomes of it, but the suffix still makes it a name of its own.
  const std::optional<std::string> converted = platform::NarrowToUtf8(name);
  const std::string& utf8 = converted ? *converted : name;
  if (suffix.empty() && utf8.size() <= kMaxFileNameBytes) return name;
  std::size_t dot = utf8.rfind('.');
  if (dot == std::string::npos || dot == 0 || utf8.size() - dot > kMaxKeptExtension) dot = utf8.size();
  const std::string_view stem(utf8.data(), dot);
  const std::string_view extension(utf8.data() + dot, utf8.size() - dot);
  const std::size_t room = kMaxFileNameBytes - suffix.size() - extension.size();
  std::string fitted(stem.substr(0, CutAtCharacter(stem, room)));
  fitted.append(suffix).append(extension);
  if (!converted) return fitted;
  std::optional<std::string> narrow = platform::Utf8ToNarrow(fitted);
  return narrow ? *narrow : fitted;
}

bool PackedOnWindows(std::string_view storedPath) {
  if (storedPath.starts_with('\\')) return true;
  const auto drive = storedPath.empty() ? 0 : static_cast<unsigned char>(storedPath[0]);
  return storedPath.size() >= 2 && storedPath[1] == ':' && ((drive >= 'A' && drive <= 'Z') || (drive >= 'a' && drive <= 'z'));
}

std::string StoredFileName(std::string_view storedName, std::string_view storedPath) {
  // Where the file system itself takes "/" and ":" as separators, every stored name is cut at them.
  return PackedOnWindows(storedPath) || platform::kSlashAndColonSeparate ? platform::LastComponentAnySeparator(storedName)
                                                                         : platform::LastComponent(storedName);
}

std::optional<std::string> OutputNames::PathFor(const std::string& folder, const std::string& storedName,
                                                const std::string& storedPath, NameChange* change) {
  const std::string name = StoredFileName(storedName, storedPath);
  if (change) *change = NameChange::kNone;
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  return platform::JoinPath(folder, Next(name, change));
}

std::string OutputNames::Next(const std::string& name, NameChange* change) {
  std::string chosen = FitFileName(name);
  NameChange what = chosen == name ? NameChange::kNone : NameChange::kShortened;
  for (int n = 1; given_.count(chosen) != 0; ++n) {
    chosen = FitFileName(name, " (" + std::to_string(n) + ")");
    what = NameChange::kMadeUnique;
  }
  given_.insert(chosen);
  if (change) *change = what;
  return chosen;
}

}  // namespace tvx
