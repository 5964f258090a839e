/*
 * Turns narrow entry names into relative paths with the platform's separator, refusing any that
 * would leave the output folder or name no file, and gathers the folders those paths need. The
 * name is split as UTF-16 so a separator is found per character; the folder list pairs a set with
 * a vector so each folder appears once, in first-seen order.
 */
#include "engine/legacy/paths.h"

#include "platform/narrow_text.h"
#include "platform/path.h"

namespace tvx {

std::optional<std::string> LegacyRelativePath(std::string_view name) {
  // Split the wide text: in GBK the second byte of a character may be the byte of "\".
  auto wide = platform::NarrowToUtf16(name);
  if (!wide || wide->empty()) return std::nullopt;
  const std::u16string_view text = *wide;
  if (text.front() == u'\\' || text.front() == u'/') return std::nullopt;
  // A colon as the second character marks a drive such as "C:".
  if (text.size() >= 2 && text[1] == u':') return std::nullopt;
  std::u16string out;
  std::u16string_view component;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find_first_of(u"\\/", start);
    component = text.substr(start, end == std::u16string_view::npos ? std::u16string_view::npos : end - start);
    if (component == u"..") return std::nullopt;
    if (end == std::u16string_view::npos) break;
    // Empty and "." components name no folder of their own.
    if (!component.empty() && component != u".") {
      out += component;
      out += static_cast<char16_t>(platform::kSeparator);
    }
    start = end + 1;
  }
  // The last component is the file itself; "a\b\" leaves it empty and is refused.
  if (component.empty() || component == u".") return std::nullopt;
  out += component;
  return platform::Utf16ToNarrow(out);
}

void LegacyFolderList::AddFoldersOf(std::string_view relativePath) {
  for (std::size_t at = platform::FindSeparator(relativePath); at != std::string_view::npos;
       at = platform::FindSeparator(relativePath, at + 1)) {
    // Each prefix ending before a separator is a folder: "a/b/c.txt" yields "a", then "a/b".
    std::string folder(relativePath.substr(0, at));
    if (seen_.insert(folder).second) folders_.push_back(std::move(folder));
  }
}

}  // namespace tvx
