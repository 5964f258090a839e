// Shortens narrow (GB18030) text to the fixed byte width of a container text field, never
// splitting a character, so a long name or path can still be packed without moving any offset.
// Pure functions, thread-safe.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace tvx {

// Marks the place where FitPathField left text out.
inline constexpr char kOmission[] = "...";

// The byte length of the GB18030 character that starts at `pos` (1, 2 or 4; 1 for a byte that
// starts no valid character).
std::size_t CharacterLength(std::string_view text, std::size_t pos);

// A file name of at most `width` bytes: unchanged when it fits; otherwise its stem is cut at a
// character boundary and its extension (from the last ".", when that is short) is kept.
std::string FitNameField(std::string_view name, std::size_t width);

// A path or folder of at most `width` bytes: unchanged when it fits; otherwise "..." followed by
// its longest tail that fits, starting at a character boundary, so the file name and the nearest
// folders stay readable.
std::string FitPathField(std::string_view path, std::size_t width);

}  // namespace tvx
