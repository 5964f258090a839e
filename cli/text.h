// Text for the terminal: narrow (GB18030) names from containers shown as UTF-8, quoting for
// messages and JSON strings. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tvx::cli {

// The narrow text in UTF-8; bytes that are not valid GB18030 become U+FFFD, so a damaged or
// foreign name is still shown.
std::string DisplayText(std::string_view narrow);

// The UTF-8 text in double quotes, for messages.
std::string Quoted(std::string_view utf8);

// The UTF-8 text as a JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

// Terminal columns the UTF-8 text takes (wide East Asian characters count two).
std::size_t DisplayWidth(std::string_view utf8);
// The longest start of the UTF-8 text that fits in `columns`, cut on a character boundary.
std::string FitToWidth(std::string_view utf8, std::size_t columns);

}  // namespace tvx::cli
