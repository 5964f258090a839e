/*
 * Talks to the controlling terminal through /dev/tty, so questions reach the user even when
 * standard input and output are redirected. Ask reads one line with echo off. Around that read, it
 * installs handlers that put the terminal's settings back before SIGINT, SIGTERM, SIGHUP or
 * SIGQUIT end tvx, or before Ctrl-Z stops it. The handlers and Ask share the descriptor and both
 * sets of settings through globals.
 */
#include "cli/terminal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>

#include "cli/overwrite_question.h"
#include "cli/posix/caught_signal.h"
#include "cli/system_text_stream.h"
#include "platform/secrets.h"

namespace tvx::cli {
namespace {

constexpr char kTerminalPath[] = "/dev/tty";
constexpr std::size_t kDefaultColumns = 80;
// Both the reserve and the read loop use it, so the answer never outgrows its first buffer.
constexpr std::size_t kMaxAnswer = 1024;

// What the signal handlers need to give the terminal its echo back, and to take it again.
int g_ttyDescriptor = -1;
struct termios g_savedSettings;
struct termios g_promptSettings;

// The signals that end tvx while it asks; each leaves the terminal as it found it.
constexpr int kEndingSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void RestoreAndReraise(int signal) {
  if (g_ttyDescriptor >= 0) tcsetattr(g_ttyDescriptor, TCSAFLUSH, &g_savedSettings);
  ::signal(signal, SIG_DFL);
  ::raise(signal);
}

// Ctrl-Z: the shell gets its terminal back with echo while tvx is stopped; once continued, the
// prompt hides what is typed again.
void StopWithEcho(int) {
  const int saved = errno;
  if (g_ttyDescriptor >= 0) tcsetattr(g_ttyDescriptor, TCSAFLUSH, &g_savedSettings);
  ::signal(SIGTSTP, SIG_DFL);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  // SIGTSTP is blocked while its own handler runs; unblocking it lets the raise below stop the
  // process here.
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);
  ::raise(SIGTSTP);
  // Continued.
  struct sigaction again {};
  again.sa_handler = StopWithEcho;
  sigemptyset(&again.sa_mask);
  sigaction(SIGTSTP, &again, nullptr);
  if (g_ttyDescriptor >= 0) tcsetattr(g_ttyDescriptor, TCSAFLUSH, &g_promptSettings);
  errno = saved;
}

void WriteAll(int fd, const char* text) {
  std::size_t left = std::strlen(text);
  while (left > 0) {
    ssize_t n = ::write(fd, text, left);
    if (n <= 0) return;
    text += n;
    left -= static_cast<std::size_t>(n);
  }
}

}  // namespace

bool TerminalPrompt::Available() {
  int fd = ::open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return false;
  ::close(fd);
  return true;
}

std::optional<std::string> TerminalPrompt::Ask(const char* question) {
  int fd = ::open(kTerminalPath, O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  WriteAll(fd, question);

  struct termios settings;
  // When the settings cannot be read, the line is read as the terminal is set and no handlers are
  // installed.
  const bool haveSettings = tcgetattr(fd, &settings) == 0;
  struct sigaction restore {}, stop {}, oldStop {};
  struct sigaction oldEnding[std::size(kEndingSignals)] = {};
  if (haveSettings) {
    // The globals are filled before the handlers go in, so a signal arriving right after finds the
    // descriptor and both settings.
    g_savedSettings = settings;
    settings.c_lflag &= static_cast<tcflag_t>(~ECHO);
    settings.c_lflag |= ECHONL;
    g_promptSettings = settings;
    g_ttyDescriptor = fd;
    restore.sa_handler = RestoreAndReraise;
    sigemptyset(&restore.sa_mask);
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) CatchUnlessIgnored(kEndingSignals[i], restore, &oldEnding[i]);
    stop.sa_handler = StopWithEcho;
    sigemptyset(&stop.sa_mask);
    CatchUnlessIgnored(SIGTSTP, stop, &oldStop);
    // TCSAFLUSH also drops input typed before the question appeared.
    tcsetattr(fd, TCSAFLUSH, &settings);
  }

  // Room for the longest answer at once: a string that grows frees its old buffers unwiped.
  std::string answer;
  answer.reserve(kMaxAnswer);
  bool ended = false;
  for (char c; answer.size() < kMaxAnswer;) {
    ssize_t n = ::read(fd, &c, 1);
    // A handled signal, such as the continue after Ctrl-Z, interrupts read with EINTR; the loop
    // reads again.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // End of input with nothing typed gives nullopt; after a partial line, that part is the
      // answer.
      ended = answer.empty();
      break;
    }
    if (c == '\n') break;
    answer += c;
  }

  if (haveSettings) {
    // Settings come back before the handlers are removed, so a signal in between never finds echo
    // still off under the default action.
    tcsetattr(fd, TCSAFLUSH, &g_savedSettings);
    g_ttyDescriptor = -1;
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) sigaction(kEndingSignals[i], &oldEnding[i], nullptr);
    sigaction(SIGTSTP, &oldStop, nullptr);
  }
  ::close(fd);
  if (ended) return std::nullopt;
  // A terminal that sends CR LF leaves the CR: "abc\r" becomes "abc".
  if (!answer.empty() && answer.back() == '\r') answer.pop_back();
  std::optional<std::string> given(std::move(answer));
  platform::WipeString(answer);
  return given;
}

bool StandardErrorIsTerminal() { return ::isatty(STDERR_FILENO) == 1; }

std::size_t StandardErrorColumns() {
  struct winsize size {};
  // A failed ioctl, as when standard error is not a terminal, or a reported width of 0 gives 80
  // columns.
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
  return kDefaultColumns;
}

OverwriteChoice AskOverwriteChoiceOnTerminal(const std::string& path, bool offerRename) {
  using Stream = std::unique_ptr<std::FILE, int (*)(std::FILE*)>;
  Stream in(std::fopen(kTerminalPath, "re"), &std::fclose);
  Stream out(std::fopen(kTerminalPath, "we"), &std::fclose);
  if (!in || !out) return {};
  // Null under UTF-8 or when the converting stream cannot be made; the question then goes out
  // unconverted.
  OwnedStream shown = OpenSystemTextStream(out.get(), /*unbuffered=*/false);
  return AskOverwriteChoice(in.get(), shown ? shown.get() : out.get(), path, offerRename);
}

}  // namespace tvx::cli
