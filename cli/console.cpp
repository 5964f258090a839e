#include "cli/console.h"

#include <unistd.h>

namespace tvx::cli {

void PrintError(Console& console, const std::string& message) {
  std::fprintf(console.err, "tvx: %s\n", message.c_str());
}

void PrintNote(Console& console, bool quiet, const std::string& message) {
  if (!quiet) std::fprintf(console.err, "%s\n", message.c_str());
}

std::FILE* RawOutput(Console& console) {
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
  auto file = fd < 0 ? nullptr : platform::AdoptDescriptor(fd, "wb", &reason);
  if (!file) PrintError(console, std::string("cannot write to standard output: ") + platform::ErrorText(reason));
  return file;
}

}  // namespace tvx::cli
