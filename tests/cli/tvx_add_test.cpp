// tvx add as a user or a script meets it: files appended to a container in place, then listed,
// tested and restored with the others; every refusal, failure and interrupt leaving the
// container as it was.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "口令 pw";

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class TvxAddTest : public ::testing::Test {
 protected:
  TvxRun Tvx(const std::vector<std::string>& args, const std::string& password = kPassword) {
    return RunTvxWithPassword(dir_.path().string(), args, password);
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Make(const std::string& name, const std::string& bytes) { WriteFile(Path(name), bytes); }

  TempDir dir_;
};

TEST_F(TvxAddTest, AddedFilesAreListedTestedAndRestoredWithTheOthers) {
  Make("a.txt", "alpha");
  Make("b.txt", "bravo");
  Make("notes.txt", std::string(50000, 'n'));
  Make("photo.jpg", PatternBytes(30000, 4));
  const std::vector<std::string> classic = {"encrypt", "-q", "-o", "box.code", "a.txt", "b.txt"};
  const std::vector<std::string> sealed = {"encrypt", "-q", "--format", "sealed", "--kdf-cost", "1,1",
                                           "-o", "box.code", "a.txt", "b.txt"};
  for (const auto* encrypt : {&classic, &sealed}) {
    SCOPED_TRACE(encrypt == &sealed ? "sealed" : "classic");
    fs::remove(Path("box.code"));
    ASSERT_EQ(Tvx(*encrypt).status, 0);

    TvxRun add = Tvx({"add", "--compress", "box.code", "notes.txt", "photo.jpg", "notes.txt"});
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_TRUE(Contains(add.err, "is named more than once")) << add.err;
    EXPECT_TRUE(Contains(add.err, "added 2 files to \"box.code\"; it holds 4 files")) << add.err;

    TvxRun list = Tvx({"list", "--json", "box.code"});
    ASSERT_EQ(list.status, 0) << list.err;
    for (const char* entry : {"{\"index\": 0, \"name\": \"a.txt\"", "{\"index\": 1, \"name\": \"b.txt\"",
                              "{\"index\": 2, \"name\": \"notes.txt\"", "{\"index\": 3, \"name\": \"photo.jpg\""}) {
      EXPECT_TRUE(Contains(list.out, entry)) << list.out;
    }
    TvxRun test = Tvx({"test", "box.code", "2"});  // compressed: its CRC (classic) or its chunks (sealed) checked
    EXPECT_EQ(test.status, 0) << test.out << test.err;
    TempDir out;
    ASSERT_EQ(Tvx({"decrypt", "-C", out.path().string(), "box.code"}).status, 0);
    for (const char* name : {"a.txt", "b.txt", "notes.txt", "photo.jpg"}) {
      EXPECT_TRUE(ReadFile(out.File(name)) == ReadFile(Path(name))) << name;
    }
  }

  // A sealed container takes a folder as a tree, as encrypt --format sealed does.
  fs::create_directories(Path("more/inner"));
  Make("more/inner/x.txt", "xray");
  TvxRun folder = Tvx({"add", "box.code", "more"});
  ASSERT_EQ(folder.status, 0) << folder.err;
  TempDir out;
  ASSERT_EQ(Tvx({"decrypt", "-C", out.path().string(), "box.code"}).status, 0);
  EXPECT_EQ(ReadFile(out.File("more/inner/x.txt")), "xray");
}

// Refused before anything is written; the container keeps every byte.
TEST_F(TvxAddTest, RefusalsLeaveTheContainerAsItWas) {
  Make("a.txt", "alpha");
  Make("new.txt", "new");
  fs::create_directory(Path("folder"));
  ASSERT_EQ(Tvx({"encrypt", "-q", "-o", "box.code", "a.txt"}).status, 0);
  fs::create_symlink("box.code", Path("link.code"));
  const std::string before = ReadFile(Path("box.code"));
  const struct {
    std::vector<std::string> args;
    std::string password;
    int status;
    const char* says;
  } cases[] = {
      {{"add", "box.code"}, kPassword, 2, "add needs the files to add to the container"},
      {{"add", "-", "new.txt"}, kPassword, 2, "cannot be standard input"},
      {{"add", "--force", "box.code", "new.txt"}, kPassword, 2, "--force"},
      {{"add", "box.code", "new.txt", "missing.txt"}, kPassword, 1, "cannot read \"missing.txt\""},
      // The files are checked before the password is taken.
      {{"add", "box.code", "missing.txt"}, "wrong", 1, "cannot read \"missing.txt\""},
      {{"add", "box.code", "folder"}, kPassword, 1, "\"folder\" is a folder; name the files in it instead"},
      {{"add", "box.code", "new.txt", "link.code"}, kPassword, 1, "the container \"box.code\" is one of the files to add"},
      {{"add", "box.code", "new.txt"}, "wrong", 3, "wrong password for \"box.code\""},
      {{"add", "box.code", "new.txt"}, "abcdefghijklmnopq", 2, "16"},
      {{"add", "a.txt", "new.txt"}, kPassword, 1, "is not a TVXEncode container"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args.back());
    TvxRun run = Tvx(c.args, c.password);
    EXPECT_EQ(run.status, c.status) << run.err;
    EXPECT_TRUE(Contains(run.err, c.says)) << run.err;
  }
  EXPECT_TRUE(ReadFile(Path("box.code")) == before);

  // In use by another program, or write-protected: unchanged too.
  {
    const auto held = platform::RealFileSystem().LockExclusive(Path("box.code"));
    ASSERT_TRUE(held);
    TvxRun run = Tvx({"add", "box.code", "new.txt"});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(Contains(run.err, "is in use by another program; it is unchanged")) << run.err;
  }
  fs::permissions(Path("box.code"), fs::perms::owner_read);
  TvxRun protectedRun = Tvx({"add", "box.code", "new.txt"});
  EXPECT_EQ(protectedRun.status, 1);
  EXPECT_TRUE(Contains(protectedRun.err, "write-protected")) << protectedRun.err;
  fs::permissions(Path("box.code"), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(ReadFile(Path("box.code")) == before);

  // Through the link the file it points to takes the new file, and the link stays a link.
  EXPECT_EQ(Tvx({"add", "-q", "link.code", "new.txt"}).status, 0);
  EXPECT_TRUE(fs::is_symlink(Path("link.code")));
  EXPECT_TRUE(Contains(Tvx({"list", "box.code"}).out, "new.txt"));
}

// Ctrl-C while a large file is being added: the container lists its old files and holds nothing
// of the new one.
TEST_F(TvxAddTest, AnInterruptedAddLeavesTheOldContainer) {
  Make("a.txt", "alpha");
  ASSERT_EQ(Tvx({"encrypt", "-q", "-o", "box.code", "a.txt"}).status, 0);
  const std::string before = ReadFile(Path("box.code"));
  Make("big.bin", PatternBytes(std::size_t{400} << 20, 6));
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  TempDir capture;
  const pid_t pid = StartTvx({"add", "box.code", "big.bin"}, options, capture);
  ASSERT_GT(pid, 0);
  for (;;) {
    std::error_code error;
    if (fs::file_size(Path("box.code"), error) > before.size() + (1 << 20)) break;
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, WNOHANG), 0) << "tvx ended before it could be interrupted";
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  kill(pid, SIGINT);
  const TvxRun run = FinishTvx(pid, capture);
  EXPECT_EQ(run.status, 130) << run.err;
  EXPECT_TRUE(Contains(run.err, "cancelled; \"box.code\" is unchanged")) << run.err;
  EXPECT_TRUE(ReadFile(Path("box.code")) == before);
}

}  // namespace
}  // namespace tvx::testing
