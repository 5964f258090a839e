// Path helpers on narrow paths, using the platform's separator. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tvx::platform {

#ifdef _WIN32
inline constexpr char kSeparator = '\\';
#else
inline constexpr char kSeparator = '/';
#endif
// Whether the file system also reads "/" and a drive's ":" as the end of a folder's name, as
// Windows does: a name from outside must then be cut at those too.
inline constexpr bool kSlashAndColonSeparate = kSeparator == '\\';

// The position of the first separator at or after `from` (npos when none). On Windows "/" counts
// too. Bytes inside a GB18030 character never count, although GBK characters can end in the
// byte of "\".
std::size_t FindSeparator(std::string_view path, std::size_t from = 0);

// The text after the last separator; the whole path when it has none.
std::string LastComponent(std::string_view path);
// The text before the last separator, without it; empty when the path has none.
std::string FolderPart(std::string_view path);
// The folder that holds `path`, as a path to open: FolderPart, except that the top of the file
// system keeps its separator ("/", "C:\"), where FolderPart gives "" (the current folder) or
// "C:" (the drive's current folder). Empty when the path names no folder: the current one.
std::string ContainingFolder(std::string_view path);
// folder + separator + name; a folder that already ends with the separator gets none added,
// and an empty folder gives the name alone.
std::string JoinPath(std::string_view folder, std::string_view name);
// The text after the last "\", "/" or ":" (names read out of containers may come from Windows).
std::string LastComponentAnySeparator(std::string_view path);

}  // namespace tvx::platform
