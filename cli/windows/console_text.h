// Text for the Windows console: the program prints UTF-8, the console shows UTF-16. A console
// text stream is a C stream whose bytes a thread of its own decodes and hands to WriteConsoleW, so
// that every printf of the program reaches the console as the characters it meant.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "platform/windows/windows_api.h"

namespace tvx::cli {

// A stream over the console `console` (a screen buffer handle), or nullptr when the handle is no
// console. The stream belongs to this unit: FinishConsoleText() closes it.
std::FILE* ConsoleTextStream(HANDLE console);

// Closes every console text stream and waits until all they took is on the console.
void FinishConsoleText();

// UTF-16 as UTF-8; a lone surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::wstring_view wide);

}  // namespace tvx::cli
