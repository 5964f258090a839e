// tvx held to what users of gpg, zip, 7z and age expect of a command line: exit statuses that
// mean one thing each, output errors that are reported, summaries that count files, a word on
// the classic format, names that are not valid text. The real program over real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <filesystem>
#include <cstring>
#include <string>
#include <thread>

#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "pw";
constexpr char kClassicNote[] = "--format sealed";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TvxConventionsTest : public ::testing::Test {
 protected:
  TvxRun Tvx(const std::vector<std::string>& args, TvxOptions options = {}) {
    options.folder = dir_.path().string();
    if (!options.env.count("TVX_PASSWORD")) options.env["TVX_PASSWORD"] = kPassword;
    return RunTvx(args, options);
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Make(const std::string& name, const std::string& bytes = "bytes") { WriteFile(Path(name), bytes); }
  TempDir dir_;
};

// The screen with every byte outside printable ASCII as \xNN, safe to print in a failure.
std::string EscapedScreen(const std::string& screen) {
  std::string shown;
  for (unsigned char c : screen) {
    char escaped[8];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
    shown += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c)) : std::string(escaped);
  }
  return shown;
}

// Reads what the terminal shows until `text` appears (true) or the child ends or 20 s pass.
bool ReadUntil(int master, const std::string& text, std::string* screen) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (screen->find(text) == std::string::npos) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen->append(buffer, static_cast<std::size_t>(n));
  }
  return true;
}

// Waits until the terminal's echo is off (true) or 10 s pass: tvx turns it off, discarding what
// was typed before, only after it has shown the password question.
bool EchoTurnedOff(int master) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  termios settings{};
  while (tcgetattr(master, &settings) == 0 && (settings.c_lflag & ECHO) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// Waits for `question` on the terminal and types `answer` (with its line end); a password only
// once the terminal hides it.
bool Answer(int master, const char* question, const std::string& answer, std::string* screen) {
  if (!ReadUntil(master, question, screen)) return false;
  if (std::strncmp(question, "Password", 8) == 0 && !EchoTurnedOff(master)) return false;
  const std::string line = answer + "\n";
  return write(master, line.data(), line.size()) == static_cast<ssize_t>(line.size());
}

// Reads the terminal until `last` shows, then waits for tvx and returns its wait status.
int Finish(pid_t pid, int master, const char* last, std::string* screen) {
  ReadUntil(master, last, screen);
  int status = 0;
  waitpid(pid, &status, 0);
  close(master);
  return status;
}

// tvx on a terminal of its own (its controlling terminal, where it asks for the password), in
// `folder`, without TVX_PASSWORD; `term` is its TERM.
// `ignored` is a signal (0: none) set to be ignored before tvx starts, as nohup does.
pid_t StartOnTerminal(const std::vector<std::string>& args, const std::string& folder, const char* term, int* master,
                      const char* password = nullptr, int ignored = 0) {
  const pid_t pid = forkpty(master, nullptr, nullptr, nullptr);
  if (pid != 0) return pid;
  if (ignored != 0) signal(ignored, SIG_IGN);
  if (chdir(folder.c_str()) != 0) _exit(127);
  unsetenv("TVX_PASSWORD");
  if (password) setenv("TVX_PASSWORD", password, 1);
  setenv("TERM", term, 1);
  std::vector<char*> argv{const_cast<char*>(TVX_BINARY)};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  execv(TVX_BINARY, argv.data());
  _exit(127);
}

// A signal that ends tvx while it asks for the password leaves the terminal echoing again; Ctrl-Z
// gives it back while tvx is stopped, and the prompt still hides the password after it.
TEST_F(TvxConventionsTest, SignalsAtThePasswordPromptLeaveTheTerminalEchoing) {
  Make("a.txt");
  for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    int master = -1;
    const pid_t pid = StartOnTerminal({"encrypt", "-o", "box.code", "a.txt"}, dir_.path().string(), "xterm", &master);
    ASSERT_GT(pid, 0);
    std::string screen;
    ASSERT_TRUE(ReadUntil(master, "Password: ", &screen)) << screen;
    ASSERT_TRUE(EchoTurnedOff(master));
    kill(pid, signal);
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << status;
    termios after{};
    ASSERT_EQ(tcgetattr(master, &after), 0);
    EXPECT_NE(after.c_lflag & ECHO, 0u);
    close(master);
  }

  int master = -1;
  const pid_t pid = StartOnTerminal({"encrypt", "-q", "-o", "box.code", "a.txt"}, dir_.path().string(), "xterm", &master);
  ASSERT_GT(pid, 0);
  std::string screen;
  ASSERT_TRUE(ReadUntil(master, "Password: ", &screen)) << screen;
  ASSERT_TRUE(EchoTurnedOff(master));
  kill(pid, SIGTSTP);
  kill(pid, SIGCONT);
  // Still asking, still without echo: the password typed now does not show.
  EXPECT_TRUE(EchoTurnedOff(master));
  ASSERT_EQ(write(master, "secret\n", 7), 7);
  ASSERT_TRUE(Answer(master, "Password again: ", "secret", &screen)) << screen;
  const int status = Finish(pid, master, "", &screen);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << screen;
  EXPECT_EQ(screen.find("secret"), std::string::npos) << screen;
}

// A signal ignored when tvx starts stays ignored at the password prompt too: tvx goes on asking.
TEST_F(TvxConventionsTest, ASignalIgnoredAtStartIsIgnoredAtThePrompt) {
  Make("a.txt");
  for (int signal : {SIGHUP, SIGINT, SIGTERM, SIGQUIT}) {
    SCOPED_TRACE(strsignal(signal));
    int master = -1;
    const pid_t pid = StartOnTerminal({"encrypt", "-q", "--force", "--format", "classic", "-o", "box.code", "a.txt"},
                                      dir_.path().string(), "xterm", &master, nullptr, signal);
    ASSERT_GT(pid, 0);
    std::string screen;
    ASSERT_TRUE(Answer(master, "Password: ", "pw", &screen)) << screen;
    ASSERT_TRUE(ReadUntil(master, "Password again: ", &screen)) << screen;
    ASSERT_TRUE(EchoTurnedOff(master));
    kill(pid, signal);
    ASSERT_TRUE(Answer(master, "Password again: ", "pw", &screen)) << screen;
    const int status = Finish(pid, master, "\x01", &screen);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << screen;
  }
}

// --ask never replaces on Enter alone, and "r" restores beside the file in the way, under the
// next free name, as two entries of one name are restored.
TEST_F(TvxConventionsTest, AskDefaultsToNothingAndCanRename) {
  Make("a.txt", "new a");
  Make("b.txt", "new b");
  ASSERT_EQ(Tvx({"encrypt", "-q", "--format", "classic", "-o", "box.code", "a.txt", "b.txt"}).status, 0);
  fs::create_directory(Path("out"));
  Make("out/a.txt", "old a");
  Make("out/a (1).txt", "older a");
  Make("out/b.txt", "old b");
  int master = -1;
  const pid_t pid =
      StartOnTerminal({"decrypt", "--ask", "-C", "out", "box.code"}, dir_.path().string(), "xterm", &master, kPassword);
  ASSERT_GT(pid, 0);
  std::string screen;
  // Enter alone asks again; then "r" for a.txt and "n" for b.txt.
  for (const char* answer : {"", "r", "n"}) {
    ASSERT_TRUE(Answer(master, "(no to all): ", answer, &screen)) << screen;
    EXPECT_EQ(screen.find("[y]"), std::string::npos) << screen;
    screen.clear();
  }
  const int status = Finish(pid, master, "decrypted", &screen);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  EXPECT_EQ(ReadFile(Path("out/a.txt")), "old a");
  EXPECT_EQ(ReadFile(Path("out/a (1).txt")), "older a");
  EXPECT_EQ(ReadFile(Path("out/a (2).txt")), "new a") << screen;
  EXPECT_EQ(ReadFile(Path("out/b.txt")), "old b");
  std::size_t entries = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(Path("out"))) ++entries;
  EXPECT_EQ(entries, 4u);  // no private folder left behind
}

// A terminal without escape sequences gets none: the progress bar's line is cleared with blanks.
TEST_F(TvxConventionsTest, ADumbTerminalGetsNoEscapeSequences) {
  Make("big.bin", std::string(8 << 20, 'x'));
  int master = -1;
  const pid_t pid = StartOnTerminal({"encrypt", "--format", "classic", "-o", "box.code", "big.bin"},
                                    dir_.path().string(), "dumb", &master);
  ASSERT_GT(pid, 0);
  std::string screen;
  ASSERT_TRUE(Answer(master, "Password: ", "pw", &screen)) << screen;
  ASSERT_TRUE(Answer(master, "Password again: ", "pw", &screen)) << screen;
  const int status = Finish(pid, master, "encrypted 1 file into", &screen);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << screen;
  EXPECT_NE(screen.find("100%"), std::string::npos) << screen;
  EXPECT_EQ(screen.find('\x1b'), std::string::npos) << screen;
}

// Standard output that cannot take what tvx writes there is a failure with a message, as for
// any other file.
TEST_F(TvxConventionsTest, AFailedWriteToStandardOutputIsAnError) {
  Make("a.txt");
  ASSERT_EQ(Tvx({"encrypt", "-q", "--format", "classic", "-o", "box.code", "a.txt"}).status, 0);
  const int full = open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {"--help"}, {"--version"}, {"list", "box.code"}, {"list", "--json", "box.code"}, {"--completion", "bash"}}) {
    SCOPED_TRACE(args.front() + " " + args.back());
    TvxOptions options;
    options.stdoutFd = full;
    TvxRun run = Tvx(args, options);
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "tvx: cannot write to standard output: No space left on device")) << run.err;
  }
  close(full);
}

// Each status means one kind of trouble, whichever way it arises.
TEST_F(TvxConventionsTest, ExitStatusesFollowTheManual) {
  Make("a.txt");
  ASSERT_EQ(Tvx({"encrypt", "-q", "--format", "classic", "-o", "box.code", "a.txt"}).status, 0);
  const struct {
    std::vector<std::string> args;
    int status;
    const char* says;
  } cases[] = {
      {{"decrypt", "box.code", "4294967296"}, 1, "has no file 4294967296"},
      {{"decrypt", "--stdout", "box.code", "2147483648"}, 1, "has no file 2147483648"},
      {{"decrypt", "box.code", "5"}, 1, "has no file 5"},
      {{"decrypt", "box.code", "x"}, 2, "is not an entry index"},
      // Not valid in the locale (UTF-8): refused as the command line, named with escapes.
      {{"list", "caf\xe9.code"}, 2, "caf\\351.code"},
      {{"encrypt", "-o", "box2.code", "caf\xe9.txt"}, 2, "caf\\351.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.back());
    TvxOptions options;
    options.env["LC_ALL"] = "C.UTF-8";
    TvxRun run = Tvx(c.args, options);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
  }
  EXPECT_FALSE(fs::exists(Path("box2.code")));
}

// Summaries count files, and folders apart from them.
TEST_F(TvxConventionsTest, SummariesCountFilesAndFoldersApart) {
  fs::create_directories(Path("tree/sub"));
  for (const char* name : {"tree/a", "tree/b", "tree/c", "tree/sub/d", "tree/sub/e"}) Make(name);
  TvxRun run = Tvx({"encrypt", "--format", "sealed", "--kdf-cost", "1,8", "-o", "tree.code", "tree"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "encrypted 5 files and 2 folders into")) << run.err;

  fs::create_directory(Path("out"));
  run = Tvx({"decrypt", "-C", "out", "tree.code"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "decrypted 5 files and 2 folders into")) << run.err;

  Make("one.txt");
  Make("two.txt");
  ASSERT_EQ(Tvx({"encrypt", "-q", "--format", "classic", "-o", "two.code", "one.txt", "two.txt"}).status, 0);
  run = Tvx({"delete", "two.code", "0"});
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(Contains(run.err, "deleted 1 file from")) << run.err;
  EXPECT_TRUE(Contains(run.err, "; 1 file remains")) << run.err;
}

// Encrypting without --format says once what the classic default does not protect against;
// naming the format, or -q, keeps it quiet.
TEST_F(TvxConventionsTest, TheClassicDefaultIsNamedOnce) {
  Make("a.txt");
  const struct {
    std::vector<std::string> options;
    bool noted;
  } cases[] = {
      {{}, true},
      {{"--format", "classic"}, false},
      {{"-q"}, false},
      {{"--format", "sealed", "--kdf-cost", "1,8"}, false},
  };
  int n = 0;
  for (const auto& c : cases) {
    std::vector<std::string> args = {"encrypt", "--force", "-o", "box" + std::to_string(n++) + ".code", "a.txt"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    TvxRun run = Tvx(args);
    ASSERT_EQ(run.status, 0) << run.err;
    std::size_t count = 0;
    for (std::size_t at = run.err.find(kClassicNote); at != std::string::npos; at = run.err.find(kClassicNote, at + 1)) ++count;
    EXPECT_EQ(count, c.noted ? 1u : 0u) << run.err;
  }
}

// -q leaves out the progress bar and the closing summary, never the notes on what was not packed.
TEST_F(TvxConventionsTest, QuietKeepsTheNotesOnWhatWasLeftOut) {
  fs::create_directory(Path("tree"));
  Make("tree/a.txt");
  fs::create_symlink("a.txt", Path("tree/link"));
  ASSERT_EQ(mkfifo(Path("tree/fifo").c_str(), 0600), 0);
  const struct {
    std::vector<std::string> args;
    std::vector<const char*> notes;
  } cases[] = {
      {{"--format", "sealed", "--kdf-cost", "1,8", "-o", "sealed.code", "tree"},
       {"link\" was not packed", "fifo\" was not packed"}},
      {{"--format", "classic", "-o", "twice.code", "tree/a.txt", "tree/./a.txt"},
       {"is named more than once; it is packed once"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = {"encrypt", "-q"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    TvxRun run = Tvx(args);
    EXPECT_EQ(run.status, 0) << run.err;
    for (const char* note : c.notes) EXPECT_TRUE(Contains(run.err, note)) << run.err;
    EXPECT_FALSE(Contains(run.err, "encrypted ")) << "the summary stays out: " << run.err;
  }
}

// A name from a container reaches the terminal as text, never as commands: no way to it (the
// progress bar, the test's lines, the files in the way, the --ask question) passes on a control
// character, a C1 control or a mark that reorders or hides text.
TEST_F(TvxConventionsTest, NamesFromAContainerNeverReachTheTerminalAsCommands) {
  const std::string name = "\x1b]0;owned\x07\xe2\x80\xae\xc2\x9b\xe2\x80\x8b.txt";
  Make(name, "content");
  fs::create_directory(Path("out"));
  Make("out/" + name, "in the way");
  const std::vector<std::vector<std::string>> runs = {
      {"encrypt", "--format", "classic", "-o", "box.code", name},
      {"test", "box.code"},
      {"decrypt", "-C", "out", "box.code"},  // refused: the file is in the way
      {"decrypt", "--ask", "-C", "out", "box.code"},
      {"decrypt", "--force", "-C", "out", "box.code"},
  };
  for (const auto& args : runs) {
    SCOPED_TRACE(args.front() + " " + args[1]);
    int master = -1;
    const pid_t pid = StartOnTerminal(args, dir_.path().string(), "xterm", &master, kPassword);
    ASSERT_GT(pid, 0);
    std::string screen;
    if (args[1] == "--ask") {
      ASSERT_TRUE(Answer(master, "(no to all): ", "n", &screen)) << screen;
    }
    Finish(pid, master, "\x01", &screen);
    EXPECT_NE(screen.find("owned"), std::string::npos) << screen;
    for (const char* raw : {"\x1b]", "\x07", "\xe2\x80\xae", "\xc2\x9b", "\xe2\x80\x8b"}) {
      EXPECT_EQ(screen.find(raw), std::string::npos) << EscapedScreen(screen);
    }
  }
}

}  // namespace
}  // namespace tvx::testing
