#include "engine/output/names.h"

#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/system_charset.h"

namespace tvx {
namespace {

// An extension longer than this is part of the name, not a type to keep.
constexpr std::size_t kMaxKeptExtension = 32;

// Where the character before byte `at` of `utf8` starts.
std::size_t PreviousCharacter(std::string_view utf8, std::size_t at) {
  do --at;
  while (at > 0 && (static_cast<unsigned char>(utf8[at]) & 0xC0) == 0x80);
  return at;
}

}  // namespace

std::string FitUtf8FileName(std::string_view utf8, std::string_view suffix) {
  if (suffix.empty() && platform::FileNameLength(utf8) <= kMaxFileNameLength) return std::string(utf8);
  std::size_t dot = utf8.rfind('.');
  if (dot == std::string::npos || dot == 0 || utf8.size() - dot > kMaxKeptExtension) dot = utf8.size();
  const std::string_view stem(utf8.data(), dot);
  const std::string_view extension(utf8.data() + dot, utf8.size() - dot);
  // A character's length differs between the units and the character sets a system counts in,
  // so the stem loses one character at a time until the whole fits.
  std::string fitted;
  for (std::size_t cut = stem.size();; cut = PreviousCharacter(stem, cut)) {
    fitted.assign(stem.substr(0, cut)).append(suffix).append(extension);
    if (cut == 0 || platform::FileNameLength(fitted) <= kMaxFileNameLength) break;
  }
  return fitted;
}

std::string FitFileName(const std::string& name, std::string_view suffix) {
  // A name that is not valid narrow text is worked on in its own bytes: the file system call
  // decides what becomes of it, but the suffix still makes it a name of its own.
  const std::optional<std::string> converted = platform::NarrowToUtf8(name);
  if (!converted) return FitUtf8FileName(name, suffix);
  if (suffix.empty() && platform::FileNameLength(*converted) <= kMaxFileNameLength) return name;
  const std::string fitted = FitUtf8FileName(*converted, suffix);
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
  return Give(name, change, [](const std::string& n, std::string_view suffix) { return FitFileName(n, suffix); });
}

std::string OutputNames::NextUtf8(const std::string& utf8, NameChange* change) {
  return Give(utf8, change, [](const std::string& n, std::string_view suffix) { return FitUtf8FileName(n, suffix); });
}

template <typename Fit>
std::string OutputNames::Give(const std::string& name, NameChange* change, Fit fit) {
  std::string chosen = fit(name, {});
  NameChange what = chosen == name ? NameChange::kNone : NameChange::kShortened;
  for (int n = 1; given_.count(chosen) != 0; ++n) {
    chosen = fit(name, " (" + std::to_string(n) + ")");
    what = NameChange::kMadeUnique;
  }
  given_.insert(chosen);
  if (change) *change = what;
  return chosen;
}

}  // namespace tvx
