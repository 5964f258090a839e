// tvx: the command-line face of the TVXEncode engine.
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/password.h"
#include "cli/startup.h"
#include "cli/system_text_stream.h"
#include "platform/secrets.h"
#include "platform/system_charset.h"

int main(int argc, char** argv) {
  // Before any password is read or any file written.
  tvx::cli::StartProcess();
  // Names, arguments and terminal text in the locale's character set; tvx's own text is UTF-8
  // and is converted at these edges.
  tvx::platform::SetSystemCharset(tvx::platform::LocaleCharset());
  tvx::cli::Console console;
  tvx::cli::OwnedStream out = tvx::cli::OpenSystemTextStream(stdout, /*unbuffered=*/false);
  tvx::cli::OwnedStream err = tvx::cli::OpenSystemTextStream(stderr, /*unbuffered=*/true);
  if (out) {
    console.out = out.get();
    console.rawOut = stdout;
  }
  if (err) console.err = err.get();
  std::vector<std::string> arguments;
  for (int i = 1; i < argc; ++i) {
    std::optional<std::string> utf8 = tvx::platform::SystemToUtf8(argv[i]);
    if (!utf8) {
      tvx::cli::PrintError(console, "argument " + std::to_string(i) + " is not valid GB18030 text, the locale's character set");
      return tvx::cli::kExitUsage;
    }
    arguments.push_back(std::move(*utf8));
  }
  if (char* password = std::getenv(tvx::cli::kPasswordVariable)) {
    console.environmentPassword = password;
    // Other processes of the user could read it in /proc/PID/environ while tvx runs.
    tvx::platform::WipeMemory(password, std::strlen(password));
  }
  return tvx::cli::RunOnConsole(console, arguments);
}
