// Path helpers on narrow paths, using the platform's separator. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tvx::platform {

inline constexpr char kSeparator = '/';

// The text after the last separator; the whole path when it has none.
std::string LastComponent(std::string_view path);
// The text before the last separator, without it; empty when the path has none.
std::string FolderPart(std::string_view path);
// folder + separator + name; a folder that already ends with the separator gets none added,
// and an empty folder gives the name alone.
std::string JoinPath(std::string_view folder, std::string_view name);
// The text after the last "\", "/" or ":" (names read out of containers may come from Windows).
std::string LastComponentAnySeparator(std::string_view path);

}  // namespace tvx::platform
