// Narrow (GB18030) paths as the wide paths the Win32 file API takes: absolute, with the "\\?\"
// prefix, so that no length limit applies and no name is changed on the way (trailing dots and
// blanks stay, "CON" is a file name). Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvx::platform {

// The wide form of `narrow`: made absolute against the current folder ("." and ".." taken away,
// "/" read as "\"), then prefixed "\\?\" (a UNC path "\\server\share\x" as
// "\\?\UNC\server\share\x"). A path already in the "\\?\" or "\\.\" form is taken as it
// is. nullopt when the path is not valid narrow text or cannot be made absolute.
std::optional<std::wstring> WidePath(std::string_view narrow);

// The narrow form of a wide path the system gave, without a "\\?\" prefix ("\\?\UNC\" becomes
// "\\"); nullopt when a character has no narrow form.
std::optional<std::string> NarrowPath(std::wstring_view wide);

}  // namespace tvx::platform
