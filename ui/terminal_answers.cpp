// The desktop program's answers on the terminal.
#include "ui/terminal_answers.h"

#include <cstring>

namespace tvx::ui {
namespace {

// Printed as it stands for -h and --help.
constexpr char kHelp[] =
    "Usage: tvxencode [CONTAINER]\n"
    "\n"
    "The TVXEncode desktop program (Talvix file encryptor): packs files under one password\n"
    "into one encrypted container file (*.code), lists, restores and deletes its files.\n"
    "A CONTAINER given opens in decrypt mode.\n"
    "\n"
    "  -h, --help     show this help\n"
    "  --version      show the version\n"
    "\n"
    "tvx is the command line over the same containers. The manuals: man tvxencode, man tvx.\n";

}  // namespace

std::optional<int> AnswerOnTerminal(int argc, const char* const* argv, std::FILE* out, std::FILE* err) {
  // Only a lone argument is checked; with none, or with more, the window opens.
  if (argc != 2) return std::nullopt;
  const char* arg = argv[1];
  if (std::strcmp(arg, "--help") == 0 || std::strcmp(arg, "-h") == 0) {
    std::fputs(kHelp, out);
  } else if (std::strcmp(arg, "--version") == 0) {
    std::fprintf(out, "tvxencode %s\n", TVX_VERSION);
  } else {
    // Any other single argument is left for the window, as a container to open.
    return std::nullopt;
  }
  // A failed write, such as to a closed pipe, yields status 1 instead of a silent 0.
  if (std::fflush(out) != 0 || std::ferror(out)) {
    std::fprintf(err, "tvxencode: cannot write to standard output\n");
    return 1;
  }
  return 0;
}

}  // namespace tvx::ui
