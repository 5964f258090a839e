/*
 * Prints tvx's messages on the console's error stream and checks that results on its output
 * streams were really written. OutputWritten flushes both output streams, reports a failure once
 * and then clears the error flags, so a later check sees only new failures. WriteResults builds on
 * it, and RawOutput and OutputAsFile flush the converted stream first so that its text comes
 * before any raw bytes.
 */
#include "cli/console.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli/exit_status.h"

namespace tvx::cli {

void PrintError(Console& console, const std::string& message) {
  std::fprintf(console.err, "tvx: %s\n", message.c_str());
}

void PrintSummary(Console& console, bool quiet, const std::string& message) {
  if (!quiet) PrintNote(console, message);
}

void PrintNote(Console& console, const std::string& message) { std::fprintf(console.err, "%s\n", message.c_str()); }

bool OutputWritten(Console& console) {
  // Cleared so that a failure which sets no errno prints no stale reason.
  errno = 0;
  bool ok = std::fflush(console.out) == 0 && !std::ferror(console.out);
  // The flushes run before `&& ok`, so rawOut is flushed even when out has already failed.
  if (console.rawOut) ok = std::fflush(console.rawOut) == 0 && !std::ferror(console.rawOut) && ok;
  if (ok) return true;
  const int reason = errno;
  PrintError(console, std::string("cannot write to standard output") + (reason ? ": " + std::string(std::strerror(reason)) : ""));
  // Said once: later checks of this run see the stream as it is now.
  std::clearerr(console.out);
  if (console.rawOut) std::clearerr(console.rawOut);
  return false;
}

int WriteResults(Console& console, const std::string& text) {
  std::fputs(text.c_str(), console.out);
  return OutputWritten(console) ? kExitSuccess : kExitFailure;
}

std::FILE* RawOutput(Console& console) {
  // Flushed first so that text already printed on `out` comes before bytes written through the
  // returned stream.
  std::fflush(console.out);
  if (!console.rawOut) return console.out;
  std::fflush(console.rawOut);
  return console.rawOut;
}

std::unique_ptr<platform::File> OutputAsFile(Console& console) {
  std::FILE* raw = RawOutput(console);
  platform::Error reason = platform::Error::kIo;
  // A descriptor of its own, so that closing the File leaves the stream as it is.
  const int fd = dup(fileno(raw));
  // A failed dup leaves `reason` at kIo for the message.
  auto file = fd < 0 ? nullptr : platform::AdoptDescriptor(fd, "wb", &reason);
  if (!file) PrintError(console, std::string("cannot write to standard output: ") + platform::ErrorText(reason));
  return file;
}

}  // namespace tvx::cli
