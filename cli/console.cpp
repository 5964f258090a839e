#include "cli/console.h"

namespace tvx::cli {

void PrintError(Console& console, const std::string& message) {
  std::fprintf(console.err, "tvx: %s\n", message.c_str());
}

void PrintNote(Console& console, bool quiet, const std::string& message) {
  if (!quiet) std::fprintf(console.err, "%s\n", message.c_str());
}

}  // namespace tvx::cli
