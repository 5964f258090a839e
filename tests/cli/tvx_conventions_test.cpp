// tvx held to what users of gpg, zip, 7z and age expect of a command line: exit statuses that
// mean one thing each, output errors that are reported, summaries that count files, a word on
// the classic format, names that are not valid text. The real program over real files.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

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

}  // namespace
}  // namespace tvx::testing
