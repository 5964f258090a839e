// The console on Windows: the password question on CONIN$ with echo turned off (SetConsoleMode),
// what the progress bar needs to know about standard error, and the overwrite question.
#include "cli/terminal.h"

#include <io.h>

#include <cstdio>
#include <cwchar>
#include <memory>
#include <string>

#include "cli/overwrite_question.h"
#include "console_text.h"
#include "platform/secrets.h"
#include "platform/windows/windows_api.h"

namespace tvx::cli {
namespace {

constexpr std::size_t kDefaultColumns = 80;
constexpr std::size_t kMaxAnswer = 1024;

// What the control handler needs to give the console its echo back when Ctrl-C ends the question.
HANDLE g_input = INVALID_HANDLE_VALUE;
DWORD g_savedMode = 0;

BOOL WINAPI RestoreEcho(DWORD) {
  if (g_input != INVALID_HANDLE_VALUE) SetConsoleMode(g_input, g_savedMode);
  return FALSE;  // and the system's own handling goes on
}

class ConsoleHandle {
 public:
  explicit ConsoleHandle(const wchar_t* name)
      : h_(CreateFileW(name, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                       0, nullptr)) {}
  ~ConsoleHandle() {
    if (valid()) CloseHandle(h_);
  }
  ConsoleHandle(const ConsoleHandle&) = delete;
  ConsoleHandle& operator=(const ConsoleHandle&) = delete;
  bool valid() const { return h_ != INVALID_HANDLE_VALUE; }
  HANDLE get() const { return h_; }

 private:
  HANDLE h_;
};

void Write(HANDLE console, const wchar_t* text) {
  DWORD written = 0;
  WriteConsoleW(console, text, static_cast<DWORD>(wcslen(text)), &written, nullptr);
}

bool IsConsole(HANDLE h) {
  DWORD mode = 0;
  return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

}  // namespace

bool TerminalPrompt::Available() {
  ConsoleHandle input(L"CONIN$");
  return input.valid() && IsConsole(input.get());
}

std::optional<std::string> TerminalPrompt::Ask(const char* question) {
  ConsoleHandle input(L"CONIN$");
  ConsoleHandle output(L"CONOUT$");
  if (!input.valid() || !output.valid() || !GetConsoleMode(input.get(), &g_savedMode)) return std::nullopt;
  const std::wstring shown(question, question + std::char_traits<char>::length(question));  // ASCII questions
  Write(output.get(), shown.c_str());
  g_input = input.get();
  SetConsoleCtrlHandler(RestoreEcho, TRUE);
  SetConsoleMode(input.get(), (g_savedMode & ~static_cast<DWORD>(ENABLE_ECHO_INPUT)) | ENABLE_LINE_INPUT |
                                  ENABLE_PROCESSED_INPUT);
  // Room for the longest answer at once: a string that grows frees its old buffers unwiped.
  std::wstring answer;
  answer.reserve(kMaxAnswer);
  bool ended = false;
  for (wchar_t c; answer.size() < kMaxAnswer;) {
    DWORD got = 0;
    if (!ReadConsoleW(input.get(), &c, 1, &got, nullptr) || got == 0) {
      ended = answer.empty();
      break;
    }
    if (c == L'\n') break;
    if (c == 0x1A && answer.empty()) {  // Ctrl-Z, the console's end of input
      ended = true;
      break;
    }
    answer += c;
  }
  SetConsoleMode(input.get(), g_savedMode);
  SetConsoleCtrlHandler(RestoreEcho, FALSE);
  g_input = INVALID_HANDLE_VALUE;
  Write(output.get(), L"\r\n");  // the line end that was not echoed
  if (!answer.empty() && answer.back() == L'\r') answer.pop_back();
  std::string utf8 = Utf16ToUtf8(answer);
  platform::WipeMemory(answer.data(), answer.capacity() * sizeof(wchar_t));
  std::optional<std::string> given;
  if (!ended) given.emplace(std::move(utf8));
  platform::WipeString(utf8);
  return given;
}

bool StandardErrorIsTerminal() { return IsConsole(GetStdHandle(STD_ERROR_HANDLE)); }

std::size_t StandardErrorColumns() {
  CONSOLE_SCREEN_BUFFER_INFO info;
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) && info.srWindow.Right > info.srWindow.Left) {
    return static_cast<std::size_t>(info.srWindow.Right - info.srWindow.Left + 1);
  }
  return kDefaultColumns;
}

OverwriteChoice AskOverwriteChoiceOnTerminal(const std::string& path, bool offerRename) {
  using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
  Stream in(_wfopen(L"CONIN$", L"r"), &std::fclose);
  // One stream for every question; its handle stays open with it until FinishConsoleText().
  static std::FILE* const out = ConsoleTextStream(CreateFileW(
      L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
  if (!in || !out) return {};
  return AskOverwriteChoice(in.get(), out, path, offerRename);
}

}  // namespace tvx::cli
