// tvx.exe: the command-line face of the TVXEncode engine on Windows. The arguments come as UTF-16
// and go on as UTF-8, as on Linux; text for a console goes to it as UTF-16.
#include <fcntl.h>
#include <io.h>

#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "cli/console.h"
#include "cli/startup.h"
#include "console_text.h"
#include "platform/secrets.h"
#include "platform/windows/windows_api.h"

int wmain(int argc, wchar_t** argv) {
  // Before any password is read or any file written.
  tvx::cli::StartProcess();
  // Containers and file contents pass the standard streams as bytes.
  _setmode(_fileno(stdin), _O_BINARY);
  _setmode(_fileno(stdout), _O_BINARY);
  _setmode(_fileno(stderr), _O_BINARY);

  tvx::cli::Console console;
  if (std::FILE* out = tvx::cli::ConsoleTextStream(GetStdHandle(STD_OUTPUT_HANDLE))) {
    console.out = out;
    console.rawOut = stdout;  // bytes that are no text for the console: a container, a file, JSON
  }
  if (std::FILE* err = tvx::cli::ConsoleTextStream(GetStdHandle(STD_ERROR_HANDLE))) console.err = err;
  if (wchar_t* password = _wgetenv(L"TVX_PASSWORD")) {
    console.environmentPassword = tvx::cli::Utf16ToUtf8(password);
    // Other processes of the user could read it in this process's environment while tvx runs.
    tvx::platform::WipeMemory(password, std::wcslen(password) * sizeof(wchar_t));
    SetEnvironmentVariableW(L"TVX_PASSWORD", nullptr);
  }
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(tvx::cli::Utf16ToUtf8(argv[i]));
  const int status = tvx::cli::RunOnConsole(console, args);
  std::fflush(stdout);
  tvx::cli::FinishConsoleText();
  return status;
}
