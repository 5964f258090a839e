// The file names one decryption run writes its entries under: the last component of the stored
// name, shortened to what the file system takes and made unique within the run, so that two
// entries never end up in one file. Not thread-safe: one object per run.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace tvx {

// The longest file name the file system takes, in its own units (platform::FileNameLength).
inline constexpr std::size_t kMaxFileNameLength = 255;

// What happened to a stored name on its way to a file name.
enum class NameChange { kNone, kShortened, kMadeUnique };

class OutputNames {
 public:
  // The narrow file name for an entry whose stored name ends in `name` (already without its
  // folder part): cut on a character boundary, keeping the extension, when it is too long, then
  // "stem (1).ext", "stem (2).ext", ... when this run has given it out already. *change (may be
  // null) says which happened; a name made unique may have been shortened too.
  std::string Next(const std::string& name, NameChange* change = nullptr);
  // As Next, for a name in UTF-8; returns UTF-8. The same run gives out either kind, never both.
  std::string NextUtf8(const std::string& utf8, NameChange* change = nullptr);

  // The path in `folder` that the entry stored as `storedName`, packed from `storedPath`, is
  // written to: its file name (StoredFileName) given out by Next. nullopt, and nothing given out,
  // when that is no file name ("", "." or "..").
  std::optional<std::string> PathFor(const std::string& folder, const std::string& storedName,
                                     const std::string& storedPath, NameChange* change = nullptr);

 private:
  template <typename Fit>
  std::string Give(const std::string& name, NameChange* change, Fit fit);

  std::set<std::string> given_;
};

// Whether an entry was packed on Windows, told by the path it was packed from: a Windows path has
// a drive ("C:\...") or starts with "\" (a UNC path such as "\\server\share\..."); one of this
// platform starts with "/" (or with the "..." of a shortened path).
bool PackedOnWindows(std::string_view storedPath);

// The file name an entry's stored name gives. A name packed on Windows may still carry a folder
// part there, after "\", "/" or ":"; only its last part is kept. So is every name on Windows, whose
// file system reads all three as separators. Elsewhere only "/" separates, and ":" and "\" are
// ordinary characters of a name ("a:b" stays "a:b").
std::string StoredFileName(std::string_view storedName, std::string_view storedPath);

// `name` (narrow) cut at a character so that it, followed by `suffix` (UTF-8, before the
// extension), is at most kMaxFileNameLength long as the file system counts it; the extension
// (from the last ".", when short) is kept. Returns narrow text.
std::string FitFileName(const std::string& name, std::string_view suffix = {});
// As FitFileName, for a name in UTF-8; returns UTF-8.
std::string FitUtf8FileName(std::string_view utf8, std::string_view suffix = {});

}  // namespace tvx
