// Narrow (GB18030) paths as the wide paths the Win32 file API takes: absolute, with the "\\?\"
// prefix, so that no length limit applies and no name is changed on the way (trailing dots and
// blanks stay). Names of devices are refused first. Pure functions, thread-safe.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tvx::platform {

// The wide form of `narrow`: made absolute against the current folder ("." and ".." taken away,
// "/" read as "\"), then prefixed "\\?\" (a UNC path "\\server\share\x" as
// "\\?\UNC\server\share\x"). A path already in the "\\?\" or "\\.\" form is taken as it
// is. nullopt with *error set (when non-null) when the path is not valid narrow text or cannot be
// made absolute (kBadName), or when it names a device (kDeviceName, see NamesDevice), which is
// found out before any call to the system.
std::optional<std::wstring> WidePath(std::string_view narrow, Error* error = nullptr);

// Whether a folder or file of the path has a name Windows keeps for a device: CON, PRN, AUX, NUL,
// COM1-9, LPT1-9 (also with the superscript digits), CONIN$, CONOUT$, in any case, also with an
// extension or blanks before it ("nul.code", "CON .txt"). With the "\\?\" prefix Windows makes
// such a file, which Explorer cannot remove; without, it opens the device. A path in the "\\.\"
// form names a device on purpose and is not looked at.
bool NamesDevice(std::wstring_view path);

// The narrow form of a wide path the system gave, without a "\\?\" prefix ("\\?\UNC\" becomes
// "\\"); nullopt when a character has no narrow form.
std::optional<std::string> NarrowPath(std::wstring_view wide);

}  // namespace tvx::platform
