// The character set of the names and text the operating system takes and gives (file names,
// arguments, terminal text): UTF-8, or GB18030 when the locale says so. Narrow text is GB18030
// either way; these convert between it (or UTF-8) and the system's character set.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tvx::platform {

enum class SystemCharset { kUtf8, kGb18030 };

// The character set in use: UTF-8 until a program sets another (once, at its start).
SystemCharset CurrentSystemCharset();
void SetSystemCharset(SystemCharset charset);

// Sets the process's character-type category from the environment's locale (LC_ALL, LC_CTYPE,
// LANG) and returns its character set: GB18030 when its code set is GB18030, UTF-8 for every
// other one. For a program's start, before other threads run.
SystemCharset LocaleCharset();

// Narrow text as the system names it, and back; nullopt when the input is not valid in its
// character set.
std::optional<std::string> NarrowToSystem(std::string_view narrow);
std::optional<std::string> SystemToNarrow(std::string_view system);

// Text of the system's character set (an argument, a typed password) as UTF-8, and back.
std::optional<std::string> SystemToUtf8(std::string_view system);
std::optional<std::string> Utf8ToSystem(std::string_view utf8);

// How long the file system counts the file name `utf8`, whose limit is 255 of these units: bytes
// of the system's character set on POSIX; on Windows bytes of UTF-8, which are never fewer than
// the UTF-16 units NTFS counts. A name the system's character set cannot hold counts its UTF-8
// bytes.
std::size_t FileNameLength(std::string_view utf8);

}  // namespace tvx::platform
