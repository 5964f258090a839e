// The completion scripts tvx writes, run in the shells themselves: bash through its completion
// function, zsh typed at on a terminal of its own, so that neither can miss a command or option.
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "cli/completion_script.h"
#include "support/temp_dir.h"

namespace tvx::cli {
namespace {

using testing::TempDir;

bool HaveProgram(const char* name) { return std::system((std::string("command -v ") + name + " >/dev/null").c_str()) == 0; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A folder to complete in: a container, a file of another kind and a folder.
class CompletionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::WriteFile(Path("box.code"), "x");
    testing::WriteFile(Path("notes.txt"), "x");
    std::filesystem::create_directory(dir_.path() / "sub");
  }
  std::string Path(const char* name) const { return (dir_.path() / name).string(); }
  TempDir dir_;
};

// What bash offers for the words typed, the last one being completed.
std::string BashOffers(const std::string& script, const std::string& folder, const std::vector<std::string>& words) {
  std::string array;
  for (const std::string& word : words) array += " '" + word + "'";
  const std::string command = "cd '" + folder + "' && bash --norc --noprofile -c 'source \"$0\"; COMP_WORDS=(" + array +
                              "); COMP_CWORD=" + std::to_string(words.size() - 1) +
                              "; _tvx; printf \"%s\\n\" \"${COMPREPLY[@]}\" | sort | tr \"\\n\" \" \"' '" + script + "'";
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), &pclose);
  std::string out;
  char buffer[512];
  while (pipe && std::fgets(buffer, sizeof buffer, pipe.get())) out += buffer;
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

TEST_F(CompletionTest, BashOffersEveryCommandOptionAndValue) {
  ASSERT_TRUE(HaveProgram("bash"));
  const std::string script = Path("tvx.bash");
  testing::WriteFile(script, CompletionScript("bash"));
  const struct {
    std::vector<std::string> words;
    std::string offers;
  } cases[] = {
      {{"tvx", "t"}, "test"},
      {{"tvx", ""}, "--completion --help --version add decrypt delete encrypt list mount test"},
      {{"tvx", "--completion", ""}, "bash zsh"},
      {{"tvx", "encrypt", "--fo"}, "--force --format"},
      {{"tvx", "encrypt", "--kdf"}, "--kdf-cost"},
      {{"tvx", "encrypt", "--format", ""}, "classic sealed"},
      {{"tvx", "encrypt", "--format", "=", ""}, "classic sealed"},
      {{"tvx", "encrypt", "-o", ""}, "box.code sub"},
      {{"tvx", "encrypt", "-o", "out.code", "n"}, "notes.txt"},
      {{"tvx", "list", ""}, "box.code sub"},
      {{"tvx", "list", "box.code", ""}, ""},
      {{"tvx", "list", "--"}, "--json --password-file --quiet --help"},
      {{"tvx", "test", "--password-file", "n"}, "notes.txt"},
      {{"tvx", "decrypt", "-qC", ""}, "sub"},
      {{"tvx", "decrypt", "-C", "sub", "b"}, "box.code"},
      {{"tvx", "decrypt", "--a"}, "--ask"},
      // -o is encrypt's container and mount's FUSE options.
      {{"tvx", "mount", "--"}, "--foreground --mount-options --password-file --quiet --help"},
      {{"tvx", "mount", "-o", ""}, ""},
      {{"tvx", "mount", "-fo", ""}, ""},
      {{"tvx", "mount", ""}, "box.code sub"},
      {{"tvx", "mount", "box.code", ""}, "sub"},
      {{"tvx", "mount", "-o", "ro", "box.code", ""}, "sub"},
  };
  for (const auto& c : cases) {
    std::string typed;
    for (const std::string& word : c.words) typed += word + " ";
    SCOPED_TRACE(typed);
    std::string expected = c.offers;
    // Options come in the table's order; compare as sorted.
    std::istringstream words(expected);
    std::vector<std::string> sorted{std::istream_iterator<std::string>(words), {}};
    std::sort(sorted.begin(), sorted.end());
    expected.clear();
    for (const std::string& word : sorted) expected += (expected.empty() ? "" : " ") + word;
    EXPECT_EQ(BashOffers(script, dir_.path().string(), c.words), expected);
  }
}

// zsh on a terminal of its own: each line typed ends with Tab and then Ctrl-T, which a widget of
// the test binds to write the edited line to a file and clear it.
TEST_F(CompletionTest, ZshCompletesEveryCommandOptionAndValue) {
  ASSERT_TRUE(HaveProgram("zsh")) << "zsh is missing: scripts/install-deps.sh test installs it";
  const std::string functions = Path("functions");
  std::filesystem::create_directory(functions);
  testing::WriteFile(functions + "/_tvx", CompletionScript("zsh"));
  const std::string lines = Path("lines");

  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, nullptr);
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    if (chdir(dir_.path().c_str()) != 0) _exit(127);
    setenv("TERM", "dumb", 1);
    execlp("zsh", "zsh", "-f", "-i", static_cast<char*>(nullptr));
    _exit(127);
  }
  const std::string setup =
      "fpath=(" + functions + " $fpath); autoload -Uz compinit; compinit -u -D\n"
      "zstyle ':completion:*' menu no; unsetopt auto_menu\n"
      "dump() { print -r -- \"$BUFFER\" >> " + lines + "; BUFFER= }; zle -N dump; bindkey '^T' dump\n"
      "print RE''ADY\n";
  ASSERT_EQ(write(master, setup.data(), setup.size()), static_cast<ssize_t>(setup.size()));
  // The keys are typed only once zsh is ready for them.
  std::string screen;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (screen.find("READY") == std::string::npos && std::chrono::steady_clock::now() < deadline) {
    pollfd ready{master, POLLIN, 0};
    if (poll(&ready, 1, 200) <= 0) continue;
    char buffer[4096];
    const ssize_t n = read(master, buffer, sizeof buffer);
    if (n <= 0) break;
    screen.append(buffer, static_cast<std::size_t>(n));
  }
  ASSERT_NE(screen.find("READY"), std::string::npos) << screen;

  const struct {
    const char* typed;
    const char* completed;
  } cases[] = {
      {"tvx t", "tvx test "},
      {"tvx --comp", "tvx --completion="},
      {"tvx encrypt --form", "tvx encrypt --format="},
      {"tvx encrypt --kdf", "tvx encrypt --kdf-cost="},
      {"tvx encrypt --format c", "tvx encrypt --format classic "},
      {"tvx encrypt -o b", "tvx encrypt -o box.code "},
      {"tvx list b", "tvx list box.code "},
      {"tvx decrypt -C s", "tvx decrypt -C sub/"},
      {"tvx decrypt --as", "tvx decrypt --ask "},
  };
  std::string keys;
  for (const auto& c : cases) keys += std::string(c.typed) + "\t\x14";
  keys += "exit\n";
  ASSERT_EQ(write(master, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  // Read what zsh draws until it ends, so that it never blocks on a full terminal.
  for (;;) {
    pollfd ready{master, POLLIN, 0};
    if (std::chrono::steady_clock::now() > deadline || poll(&ready, 1, 200) < 0) break;
    char buffer[4096];
    if ((ready.revents & (POLLIN | POLLHUP)) == 0) continue;
    if (read(master, buffer, sizeof buffer) <= 0) break;
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  close(master);

  std::istringstream written(ReadAll(lines));
  for (const auto& c : cases) {
    std::string line;
    std::getline(written, line);
    EXPECT_EQ(line, c.completed) << "typed: " << c.typed;
  }
}

}  // namespace
}  // namespace tvx::cli
