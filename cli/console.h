// What a tvx command talks to: its output streams, whether to draw progress, where a password
// can come from and the file system it works on. main() fills it from the real process (the file
// system too: nothing else binds the real one); tests can fill it otherwise.
#pragma once

#include <cstdio>
#include <memory>
#include <optional>
#include <string>

#include "cli/password.h"
#include "platform/file_system.h"

namespace tvx::cli {

struct Console {
  std::FILE* out = stdout;  // results: listings
  std::FILE* err = stderr;  // messages, progress, summaries
  // Standard output itself when `out` converts text to the locale's character set: for bytes
  // that are no terminal text (a container, a file's content, JSON, which is UTF-8 by its rules).
  std::FILE* rawOut = nullptr;
  bool terminal = false;    // standard error is a terminal, so a progress bar can be drawn
  PasswordPrompt* prompt = nullptr;               // null when there is no terminal to ask on
  std::optional<std::string> environmentPassword;  // TVX_PASSWORD, when set
  platform::FileSystem* fs = nullptr;  // bound by main() (RunOnConsole) or by a test
};

// Prints "tvx: <message>" on the console's error stream.
void PrintError(Console& console, const std::string& message);
// Prints a closing summary (what a run did, counted) on the error stream unless --quiet was given.
void PrintSummary(Console& console, bool quiet, const std::string& message);
// Prints a note on the error stream, --quiet or not: what was left out must always be said.
void PrintNote(Console& console, const std::string& message);

// Flushes standard output (both streams); on failure prints why and returns false. A full disk or
// a closed pipe must not pass for success: call it before reporting success.
bool OutputWritten(Console& console);
// Writes `text` on the output stream; returns kExitSuccess, or kExitFailure with a message when
// it could not be written.
int WriteResults(Console& console, const std::string& text);

// The stream for output that is not converted to the locale's character set, after what was
// printed on the console's output stream.
std::FILE* RawOutput(Console& console);

// The console's output stream as a File for the engine to write bytes to (a container, a file's
// content), after what was printed on it; prints why not and returns nullptr on failure.
std::unique_ptr<platform::File> OutputAsFile(Console& console);

}  // namespace tvx::cli
