// tvx mount through the kernel's FUSE: what `cp -r` copies out of the mount is what decrypt
// restores, a damaged sealed chunk fails only the reads that cover it, and nothing can be written.
// Runs where /dev/fuse can be opened (as root here); skipped with the reason elsewhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "engine/container.h"
#include "support/plain_context.h"
#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

// The one password for every container here: both Tvx and Mounted pass it in TVX_PASSWORD, so each
// mount can open what the test encrypted.
constexpr char kPassword[] = "mount pw";

// Why mounting cannot be tried here, or empty when it can.
std::string WhyNoFuse() {
  // Both read and write access are asked for, and a missing device or a refused permission returns
  // the same reason.
  if (access("/dev/fuse", R_OK | W_OK) != 0) return "/dev/fuse cannot be opened here";
  // std::system runs the shell, and `command -v` exits nonzero when the program is not on PATH.
  if (std::system("command -v fusermount3 >/dev/null 2>&1") != 0) return "fusermount3 is not installed";
  return {};
}

// A folder with a container mounted on it, unmounted when the object goes, however the test ends.
class Mounted {
 public:
  // RunTvx waits for tvx to exit, so a status of 0 is taken to mean the mount stays in place after
  // the process ends. No working folder is set, so `container` and `folder` should be absolute
  // paths, as Path gives. Arguments go in the order mount, options, container, folder.
  Mounted(const std::string& container, std::string folder, const std::vector<std::string>& options = {})
      : folder_(std::move(folder)) {
    fs::create_directories(folder_);
    std::vector<std::string> args{"mount"};
    args.insert(args.end(), options.begin(), options.end());
    args.push_back(container);
    args.push_back(folder_);
    TvxOptions run;
    run.env["TVX_PASSWORD"] = kPassword;
    run_ = RunTvx(args, run);
  }
  // A failed mount left nothing mounted, so unmounting is tried only after a status of 0.
  ~Mounted() {
    if (run_.status == 0) std::system(("fusermount3 -u '" + folder_ + "'").c_str());
  }
  // Copying is removed so that only one object ever unmounts a folder.
  Mounted(const Mounted&) = delete;
  Mounted& operator=(const Mounted&) = delete;

  const TvxRun& run() const { return run_; }
  std::string File(const std::string& name) const { return folder_ + "/" + name; }

 private:
  std::string folder_;
  TvxRun run_;
};

class MountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // GTEST_SKIP in SetUp also skips the test body.
    if (const std::string why = WhyNoFuse(); !why.empty()) GTEST_SKIP() << why;
  }
  // tvx runs in dir_, so relative names such as "stored.code" are created there.
  TvxRun Tvx(const std::vector<std::string>& args) { return RunTvxWithPassword(dir_.path().string(), args, kPassword); }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Make(const std::string& name, const std::string& bytes) {
    // Parent folders are made first: "in/sub/same.txt" creates in/sub.
    fs::create_directories(Utf8Path(Path(name)).parent_path());
    WriteFile(Path(name), bytes);
  }
  // True when the sealed format's entries can be read at any offset (Container::OpenEntry); the
  // sealed cases wait for it.
  bool SealedReaderThere(const std::string& container) {
    std::unique_ptr<Container> opened;
    // A container that cannot be opened counts as no reader.
    if (!OpenContainer(PlainContext(platform::RealFileSystem()), container, Password(kPassword), &opened).ok()) {
      return false;
    }
    std::unique_ptr<EntryReader> reader;
    // Entry 0 serves as the probe, and any result other than kUnsupported counts as present,
    // failures included.
    return opened->OpenEntry(0, &reader).kind() != ResultKind::kUnsupported;
  }

  TempDir dir_;
};

TEST_F(MountTest, CopyingOutOfTheMountGivesWhatDecryptRestores) {
  // Two files of one name, an empty one, odd sizes, and one larger than what a compressed
  // entry's reader keeps, so that cp's reads cross its ring.
  std::string large = PatternBytes(6 << 20, 2);
  // Every even-indexed byte becomes 'x', which is 3,145,728 of the 6,291,456 bytes.
  for (std::size_t i = 0; i < large.size(); i += 2) large[i] = 'x';
  Make("in/large.bin", large);
  Make("in/odd.txt", PatternBytes(100007, 3));
  Make("in/empty.txt", "");
  Make("in/same.txt", "first");
  Make("in/sub/same.txt", "second");
  Make("in/照片/海边.jpg", PatternBytes(70001, 4));
  // The classic cases get these files one by one, so they appear at the mount's top level. The
  // sealed case gets the folder "in", with its CJK names included, so its paths start with "in/".
  const std::vector<std::string> files{"in/large.bin", "in/odd.txt", "in/empty.txt", "in/same.txt", "in/sub/same.txt"};
  const struct {
    const char* what;
    std::vector<std::string> encrypt;
    std::vector<std::string> sources;
    bool sealed;
  } cases[] = {
      {"classic stored", {"encrypt", "-q", "-o", "stored.code"}, files, false},
      {"classic compressed", {"encrypt", "-q", "--compress", "-o", "compressed.code"}, files, false},
      {"sealed", {"encrypt", "-q", "--format", "sealed", "--kdf-cost", "1,8", "--compress", "-o", "sealed.code"}, {"in"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> encrypt = c.encrypt;
    encrypt.insert(encrypt.end(), c.sources.begin(), c.sources.end());
    ASSERT_EQ(Tvx(encrypt).status, 0);
    // The output name comes right before the sources. For "classic stored" the list has 4 + 5 = 9
    // items, and 9 − 5 − 1 = 3 picks "stored.code".
    const std::string container = Path(encrypt[encrypt.size() - c.sources.size() - 1]);
    // `continue` skips only the sealed case, so the classic ones have still been checked.
    if (c.sealed && !SealedReaderThere(container)) {
      std::cout << "the sealed case waits for the sealed format's reader at any offset\n";
      continue;
    }
    // The stem names this case's folders: "stored" gives stored-decrypted, stored-mount and
    // stored-copied.
    const std::string name = fs::path(container).stem().string();
    fs::create_directories(Path(name + "-decrypted"));
    const TvxRun decrypted = Tvx({"decrypt", "-q", "-C", name + "-decrypted", container});
    ASSERT_EQ(decrypted.status, 0) << decrypted.err;

    // The destructor runs at the end of each iteration, or on an ASSERT's return, so every case is
    // unmounted before the next one mounts.
    Mounted mounted(container, Path(name + "-mount"));
    ASSERT_EQ(mounted.run().status, 0) << mounted.run().err;
    const std::string copied = Path(name + "-copied");
    // The target does not exist yet, so cp -r makes it a copy of the mount's contents.
    ASSERT_EQ(std::system(("cp -r '" + Path(name + "-mount") + "' '" + copied + "'").c_str()), 0);
    EXPECT_EQ(PathsBelow(Utf8Path(copied)), PathsBelow(Utf8Path(Path(name + "-decrypted"))));
    // EXPECT_TRUE on == keeps gtest from printing megabytes of file contents when the check fails.
    EXPECT_TRUE(FilesBelow(copied) == FilesBelow(Path(name + "-decrypted")));
    // Sizes come from the records, before a byte is read.
    struct stat st {};
    // stat is called without opening the file, so the size must come from the records alone.
    ASSERT_EQ(stat(mounted.File(c.sealed ? "in/large.bin" : "large.bin").c_str(), &st), 0);
    EXPECT_EQ(st.st_size, static_cast<off_t>(large.size()));
  }
}

TEST_F(MountTest, NothingCanBeWrittenIntoTheMount) {
  Make("a.txt", "alpha");
  ASSERT_EQ(Tvx({"encrypt", "-q", "-o", "box.code", "a.txt"}).status, 0);
  Mounted mounted(Path("box.code"), Path("mount"));
  ASSERT_EQ(mounted.run().status, 0) << mounted.run().err;
  const struct {
    const char* what;
    // Each attempt returns the system call's result, which is -1 on failure.
    int (*attempt)(const std::string& file, const std::string& folder);
  } attempts[] = {
      {"create", [](const std::string&, const std::string& folder) { return open((folder + "/new").c_str(), O_WRONLY | O_CREAT, 0600); }},
      {"open for writing", [](const std::string& file, const std::string&) { return open(file.c_str(), O_WRONLY); }},
      {"truncate", [](const std::string& file, const std::string&) { return truncate(file.c_str(), 0); }},
      {"remove", [](const std::string& file, const std::string&) { return unlink(file.c_str()); }},
      {"rename", [](const std::string& file, const std::string& folder) { return rename(file.c_str(), (folder + "/b").c_str()); }},
      {"make a folder", [](const std::string&, const std::string& folder) { return mkdir((folder + "/d").c_str(), 0700); }},
      {"change the mode", [](const std::string& file, const std::string&) { return chmod(file.c_str(), 0777); }},
  };
  for (const auto& a : attempts) {
    SCOPED_TRACE(a.what);
    // errno is cleared so that a value left over from an earlier call cannot pass the EROFS check.
    errno = 0;
    const int result = a.attempt(mounted.File("a.txt"), Path("mount"));
    if (result >= 0 && std::string(a.what).find("open") != std::string::npos) close(result);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(errno, EROFS);
  }
  // The mounted view and the source file both still read "alpha" after every refused change.
  EXPECT_EQ(ReadFile(mounted.File("a.txt")), "alpha");
  EXPECT_EQ(ReadFile(Path("a.txt")), "alpha");
}

TEST_F(MountTest, ADamagedSealedChunkFailsOnlyTheReadsThatCoverIt) {
  // 2 MiB read in 64 KiB pieces makes 32 reads.
  constexpr std::size_t kSize = 2 << 20;
  constexpr std::size_t kPiece = 64 * 1024;
  const std::string bytes = PatternBytes(kSize, 8);
  Make("big.bin", bytes);
  ASSERT_EQ(Tvx({"encrypt", "-q", "--format", "sealed", "--kdf-cost", "1,8", "-o", "box.code", "big.bin"}).status, 0);
  if (!SealedReaderThere(Path("box.code"))) GTEST_SKIP() << "the sealed format's reader at any offset is not there yet";
  // One entry: the middle of the file is the middle of its data.
  std::string container = ReadFile(Path("box.code"));
  // Flipping the lowest bit of the middle byte damages exactly one byte.
  container[container.size() / 2] = static_cast<char>(container[container.size() / 2] ^ 0x01);
  WriteFile(Path("box.code"), container);

  Mounted mounted(Path("box.code"), Path("mount"));
  ASSERT_EQ(mounted.run().status, 0) << mounted.run().err;
  const int fd = open(mounted.File("big.bin").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  std::vector<char> piece(kPiece);
  std::size_t failed = 0;
  // The extremes start out inverted, so the first failure sets both of them through min and max.
  std::size_t firstFailed = kSize;
  std::size_t lastFailed = 0;
  for (std::size_t at = 0; at < kSize; at += kPiece) {
    SCOPED_TRACE(at);
    errno = 0;
    // pread reads at an explicit offset, so a failed read cannot shift where the next one lands.
    const ssize_t got = pread(fd, piece.data(), kPiece, static_cast<off_t>(at));
    if (got < 0) {
      EXPECT_EQ(errno, EIO);
      ++failed;
      firstFailed = std::min(firstFailed, at);
      lastFailed = std::max(lastFailed, at);
      continue;
    }
    // Never a wrong byte.
    ASSERT_EQ(got, static_cast<ssize_t>(kPiece));
    EXPECT_TRUE(std::string(piece.data(), kPiece) == bytes.substr(at, kPiece));
  }
  close(fd);
  // The damage is one chunk: the reads of one piece or two around it fail, and only they.
  EXPECT_GE(failed, 1u);
  EXPECT_LE(failed, 2u);
  // Failures must be adjacent. With two failures at, say, 1,048,576 and 1,114,112, the difference
  // is 65,536 = (2 − 1) × kPiece. With one failure, the difference is 0.
  EXPECT_EQ(lastFailed - firstFailed, (failed - 1) * kPiece);
}

TEST_F(MountTest, InTheForegroundCtrlCUnmounts) {
  Make("a.txt", "alpha");
  ASSERT_EQ(Tvx({"encrypt", "-q", "-o", "box.code", "a.txt"}).status, 0);
  fs::create_directories(Path("mount"));
  TvxOptions options;
  options.env["TVX_PASSWORD"] = kPassword;
  TempDir capture;
  // With -f, tvx stays in the foreground, and StartTvx returns its pid without waiting.
  const pid_t pid = StartTvx({"mount", "-f", Path("box.code"), Path("mount")}, options, capture);
  ASSERT_GT(pid, 0);
  bool mounted = false;
  // The loop polls for up to 200 × 50 ms = 10 s until the mount shows the file's content.
  for (int i = 0; i < 200 && !mounted; ++i) {
    mounted = ReadFile(Path("mount/a.txt")) == "alpha";
    if (!mounted) usleep(50 * 1000);
  }
  // SIGINT is the signal a terminal sends on Ctrl-C.
  kill(pid, SIGINT);
  const TvxRun run = FinishTvx(pid, capture);
  // A mount that is still visible is removed before the assertions below can end the test.
  if (!PathsBelow(Utf8Path(Path("mount"))).empty()) std::system(("fusermount3 -u '" + Path("mount") + "'").c_str());
  ASSERT_TRUE(mounted) << run.err;
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_TRUE(PathsBelow(Utf8Path(Path("mount"))).empty());
}

TEST_F(MountTest, FailuresAreSaidBeforeAnythingIsMounted) {
  Make("a.txt", "alpha");
  ASSERT_EQ(Tvx({"encrypt", "-q", "-o", "box.code", "a.txt"}).status, 0);
  fs::create_directories(Path("mount"));
  TvxOptions wrong;
  wrong.env["TVX_PASSWORD"] = "not it";
  // Each failure has its own exit status: 3 for a wrong password, 1 for a target that is not a
  // folder, and 2 for an unknown option.
  EXPECT_EQ(RunTvx({"mount", Path("box.code"), Path("mount")}, wrong).status, 3);
  const TvxRun notFolder = Tvx({"mount", Path("box.code"), Path("a.txt")});
  EXPECT_EQ(notFolder.status, 1);
  EXPECT_NE(notFolder.err.find("not a folder"), std::string::npos) << notFolder.err;
  const TvxRun badOption = Tvx({"mount", "-o", "no_such_option", Path("box.code"), Path("mount")});
  EXPECT_EQ(badOption.status, 2) << badOption.err;
  // Nothing was left mounted.
  EXPECT_TRUE(PathsBelow(Utf8Path(Path("mount"))).empty());
}

// Where there is no /dev/fuse (here: a /dev of its own, empty), mount says so before it asks
// for a password, and exits with 1.
TEST(MountWithoutFuseTest, SaysSoAndExitsWithOne) {
  if (!CanMountSmallDisk()) GTEST_SKIP() << "no mount namespaces here to take /dev/fuse away in";
  TempDir dir;
  fs::create_directories(dir.path() / "mount");
  TvxOptions options;
  // In the child's own mount namespace, /dev becomes an empty tmpfs, so /dev/fuse is absent.
  options.smallDiskAt = "/dev";
  options.env["TVX_PASSWORD"] = kPassword;
  // missing.code does not exist, so the FUSE message must come before tvx tries to open the
  // container.
  const TvxRun run = RunTvx({"mount", dir.File("missing.code"), dir.File("mount")}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("mount needs FUSE"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace tvx::testing
