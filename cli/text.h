// Text for the terminal: narrow (GB18030) names from containers shown as UTF-8, quoting for
// messages and JSON strings. Pure functions, thread-safe.
#pragma once

#include <string>
#include <string_view>

namespace tvx::cli {

// The narrow text in UTF-8; bytes that are not valid GB18030 become U+FFFD, so a damaged or
// foreign name is still shown.
std::string DisplayText(std::string_view narrow);

// The UTF-8 text in double quotes, for messages, made TerminalSafe.
std::string Quoted(std::string_view utf8);

// The UTF-8 text as a JSON string literal, quotes included.
std::string JsonString(std::string_view utf8);

// The UTF-8 text with what a terminal would act on instead of show written as escapes, the way
// `ls -b` shows file names: bytes that are no UTF-8 and control characters as \n, \t, ... or \ooo (each byte in octal), a
// backslash as \\ (on Windows, where it is the separator, as it is), and the invisible marks that reorder or hide text (U+200B to U+200F, U+202A
// to U+202E, U+2066 to U+2069) by their bytes. A name then takes one line and cannot move the
// cursor, change colours or disguise itself.
std::string EscapedForTerminal(std::string_view utf8);

// The UTF-8 text as it may reach a terminal: itself when it holds nothing a terminal would act on
// or that hides or reorders text (and is valid UTF-8), else EscapedForTerminal's form. Every name
// that can come from a container or the file system goes to the terminal through this.
std::string TerminalSafe(std::string_view utf8);

// Whether the text is well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

// The text followed by blanks up to `columns` display columns.
std::string PaddedToWidth(std::string_view utf8, std::size_t columns);

// Terminal columns the UTF-8 text takes (wide East Asian characters count two).
std::size_t DisplayWidth(std::string_view utf8);
// The longest start of the UTF-8 text that fits in `columns`, cut on a character boundary.
std::string FitToWidth(std::string_view utf8, std::size_t columns);

}  // namespace tvx::cli
