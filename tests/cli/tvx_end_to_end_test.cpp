// tvx as a user or a script meets it: the real program in a child process, over real files.
#include <gtest/gtest.h>
#include <pty.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <set>
#include <sstream>
#include <thread>

#include "platform/file_system.h"
#include "support/temp_dir.h"
#include "tvx_process.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

constexpr char kPassword[] = "口令 pw";

std::set<std::string> FilesIn(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

void SetAccessTime(const std::string& path, std::int64_t seconds) {
  struct timespec times[2] = {{static_cast<time_t>(seconds), 0}, {0, UTIME_OMIT}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The size of the largest output process `pid` is writing as `partial` (a temporary name's start)
// or, where the file system has them, as a file without a name in that folder (the system shows
// it as "FOLDER/#INODE (deleted)"); -1 while it writes none.
std::int64_t PartialOutputSize(pid_t pid, const fs::path& partial) {
  std::int64_t largest = -1;
  const std::string folder = partial.parent_path().string() + "/";
  const std::string start = partial.string();
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    const std::string target = fs::read_symlink(fd.path(), error).string();
    if (error || !target.starts_with(folder)) continue;
    const bool unnamed = target.ends_with(" (deleted)") && target.find('/', folder.size()) == std::string::npos;
    if (!unnamed && !target.starts_with(start)) continue;
    struct stat st;
    if (::stat(fd.path().c_str(), &st) == 0) largest = std::max<std::int64_t>(largest, st.st_size);
  }
  return largest;
}

class TvxTest : public ::testing::Test {
 protected:
  // Runs tvx in the test's folder with TVX_PASSWORD set to `password`.
  TvxRun Tvx(const std::vector<std::string>& args, const std::string& password = kPassword) {
    return RunTvxWithPassword(dir_.path().string(), args, password);
  }
  std::string Path(const std::string& name) const { return dir_.File(name); }
  void Make(const std::string& name, const std::string& bytes) { WriteFile(Path(name), bytes); }

  // Starts tvx with `args` in the test's folder, waits until its output in progress (`partial`, a
  // temporary name's start, or a file without a name in its folder: PartialOutputSize) holds a
  // megabyte while `final` does not exist yet, then sends it `signal` (Ctrl-C's
  // by default) and returns what it did. tvx starts with the `ignored` signals ignored.
  TvxRun Interrupted(const std::vector<std::string>& args, const std::string& partial, const std::string& final,
                     int signal = SIGINT, std::vector<int> ignored = {}) {
    TvxOptions options;
    options.folder = dir_.path().string();
    options.env["TVX_PASSWORD"] = kPassword;
    options.ignoredSignals = std::move(ignored);
    TempDir capture;
    pid_t pid = StartTvx(args, options, capture);
    EXPECT_GT(pid, 0);
    const bool existed = fs::exists(final);
    for (;;) {
      if (PartialOutputSize(pid, partial) >= 1000000) break;
      if (!existed) {
        EXPECT_FALSE(fs::exists(final)) << "an incomplete file under the real name";
      }
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) != 0) {
        ADD_FAILURE() << "tvx ended before it could be interrupted";
        return {};
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(pid, signal);
    return FinishTvx(pid, capture);
  }

  TempDir dir_;
};

TEST_F(TvxTest, HelpDescribesEveryCommand) {
  TvxRun general = Tvx({"--help"});
  EXPECT_EQ(general.status, 0);
  for (const char* part : {"encrypt", "list", "decrypt", "delete", "test", "--password-file", "TVX_PASSWORD",
                           "16 characters", "256 for sealed", "3 wrong password"}) {
    EXPECT_TRUE(Contains(general.out, part)) << part;
  }
  struct Case {
    const char* command;
    const char* usage;
  };
  for (const Case& c : {Case{"encrypt", "tvx encrypt [--format sealed|classic] [--compress] [--force] -o OUT FILE..."},
                        Case{"list", "tvx list [--json] CONTAINER"},
                        Case{"decrypt", "tvx decrypt [-C DIR] [--force|--ask] CONTAINER [INDEX...]"},
                        Case{"delete", "tvx delete CONTAINER INDEX..."},
                        Case{"test", "tvx test CONTAINER [INDEX...]"}}) {
    TvxRun run = Tvx({c.command, "--help"});
    EXPECT_EQ(run.status, 0) << c.command;
    EXPECT_TRUE(Contains(run.out, c.usage)) << run.out;
    EXPECT_TRUE(Contains(run.out, "Exit status")) << c.command;
  }
}

TEST_F(TvxTest, BadUsageExitsWithTwo) {
  Make("a.txt", "a");
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"encrypt", "a.txt"},
      {"list", "--compress", "c.code"},
      {"decrypt", "c.code", "first"},
      {"delete", "c.code"},
  };
  for (const auto& args : cases) {
    TvxRun run = Tvx(args);
    EXPECT_EQ(run.status, 2) << (args.empty() ? "(nothing)" : args.front());
    EXPECT_TRUE(Contains(run.err, "tvx: ")) << run.err;
    EXPECT_TRUE(Contains(run.err, "tvx --help")) << run.err;
  }
  // A password the desktop program could not have taken is bad usage too; nothing is written.
  EXPECT_EQ(Tvx({"encrypt", "-o", "c.code", "a.txt"}, "abcdefghijklmnopq").status, 2);
  EXPECT_EQ(Tvx({"encrypt", "-o", "c.code", "a.txt"}, "   ").status, 2);
  EXPECT_FALSE(fs::exists(Path("c.code")));
}

TEST_F(TvxTest, RoundTripsChineseNamesAndTheSizesThatMatter) {
  struct Source {
    std::string name;
    std::string bytes;
  };
  const std::vector<Source> sources = {
      {"报告.txt", PatternBytes(4096, 1)},
      {"空文件", ""},
      {"数据 4097.bin", std::string(2000, 'x') + PatternBytes(2097, 2)},
      {"照片.JPG", PatternBytes(5000, 3)},  // stored as it is even with --compress
      {"one.txt", "1"},
  };
  for (const char* mode : {"plain", "--compress"}) {
    SCOPED_TRACE(mode);
    TempDir out;
    std::vector<std::string> args = {"encrypt", "-o", "box.code", "--quiet"};
    if (std::string(mode) == "--compress") args.push_back(mode);
    for (const Source& s : sources) {
      Make(s.name, s.bytes);
      args.push_back(s.name);  // relative: the container keeps absolute paths
    }
    TvxRun encrypt = Tvx(args);
    ASSERT_EQ(encrypt.status, 0) << encrypt.err;
    EXPECT_EQ(encrypt.err, "");
    std::set<std::string> expected;
    for (const Source& s : sources) expected.insert(s.name);
    expected.insert("box.code");
    EXPECT_EQ(FilesIn(dir_.path()), expected);  // no temporary archive left behind

    TvxRun decrypt = Tvx({"decrypt", "-C", out.path().string(), "box.code"});
    ASSERT_EQ(decrypt.status, 0) << decrypt.err;
    EXPECT_EQ(FilesIn(out.path()).size(), sources.size());
    for (const Source& s : sources) EXPECT_EQ(ReadFile(out.File(s.name)), s.bytes) << s.name;
    fs::remove(Path("box.code"));
  }
}

TEST_F(TvxTest, ALongCommandLineIsCheckedAndPackedInItsOrder) {
  // Enough files that they are looked at on several threads, in more batches than the check
  // keeps at once (1,024 files each, two kept), and read ahead of their packing.
  constexpr int kFiles = 2600;
  std::vector<std::string> names;
  for (int i = 0; i < kFiles; ++i) {
    names.push_back(std::to_string(i) + ".bin");
    // Small files, one over the size read ahead, and empty ones.
    const std::size_t size = i % 100 == 42 ? 70000 : static_cast<std::size_t>(i % 7) * 1000;
    Make(names.back(), PatternBytes(size, static_cast<std::uint32_t>(i)));
  }
  fs::create_directory(Path("folder"));
  struct Case {
    const char* what;
    std::vector<std::pair<int, std::string>> inserted;  // at index, name
    std::string said;
  };
  const Case cases[] = {
      // Of two refused files the first one named is reported.
      {"missing first", {{450, "missing.bin"}, {500, "folder"}}, "cannot read \"missing.bin\""},
      {"folder first", {{100, "folder"}, {550, "missing.bin"}}, "\"folder\" is a folder"},
      {"both past two batches", {{2100, "missing.bin"}, {2500, "folder"}}, "cannot read \"missing.bin\""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {"encrypt", "-q", "-o", "many.code"};
    args.insert(args.end(), names.begin(), names.end());
    for (auto it = c.inserted.rbegin(); it != c.inserted.rend(); ++it) args.insert(args.begin() + 4 + it->first, it->second);
    const TvxRun refused = Tvx(args);
    EXPECT_EQ(refused.status, 1);
    EXPECT_NE(refused.err.find(c.said), std::string::npos) << refused.err;
    EXPECT_FALSE(fs::exists(Path("many.code")));
  }
  std::vector<std::string> args = {"encrypt", "-q", "-o", "many.code"};
  args.insert(args.end(), names.begin(), names.end());
  args.push_back(names[7]);  // named twice: packed once
  const TvxRun encrypt = Tvx(args);
  ASSERT_EQ(encrypt.status, 0) << encrypt.err;
  EXPECT_NE(encrypt.err.find("\"7.bin\" is named more than once"), std::string::npos) << encrypt.err;
  const TvxRun list = Tvx({"list", "many.code"});
  ASSERT_EQ(list.status, 0) << list.err;
  // Listed in the order named.
  std::istringstream lines(list.out);
  int row = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find(".bin") == std::string::npos) continue;
    ASSERT_LT(row, kFiles);
    EXPECT_NE(line.find(" " + names[static_cast<std::size_t>(row)]), std::string::npos) << line;
    ++row;
  }
  EXPECT_EQ(row, kFiles);
  TempDir out;
  const TvxRun decrypt = Tvx({"decrypt", "-q", "-C", out.path().string(), "many.code"});
  ASSERT_EQ(decrypt.status, 0) << decrypt.err;
  for (int i = 0; i < kFiles; ++i) {
    const std::size_t size = i % 100 == 42 ? 70000 : static_cast<std::size_t>(i % 7) * 1000;
    ASSERT_EQ(ReadFile(out.File(names[static_cast<std::size_t>(i)])), PatternBytes(size, static_cast<std::uint32_t>(i)))
        << names[static_cast<std::size_t>(i)];
  }
}

TEST_F(TvxTest, JsonListingGivesIndexNamePathSizeAndLowAccessTime) {
  Make("甲.txt", "hello");
  Make("quote\"back\\slash.txt", std::string(4097, 'q'));
  SetAccessTime(Path("甲.txt"), 1234567890);
  SetAccessTime(Path("quote\"back\\slash.txt"), (std::int64_t{1} << 32) + 7);  // kept as its low 32 bits
  ASSERT_EQ(Tvx({"encrypt", "-q", "-o", "c.code", "甲.txt", Path("quote\"back\\slash.txt")}).status, 0);

  TvxRun list = Tvx({"list", "--json", "c.code"});
  ASSERT_EQ(list.status, 0) << list.err;
  const std::string folder = dir_.path().string();
  EXPECT_EQ(list.out, "[\n"
                      "  {\"index\": 0, \"name\": \"甲.txt\", \"path\": \"" + folder +
                          "/甲.txt\", \"size\": 5, \"time\": 1234567890},\n"
                          "  {\"index\": 1, \"name\": \"quote\\\"back\\\\slash.txt\", \"path\": \"" + folder +
                          "/quote\\\"back\\\\slash.txt\", \"size\": 4097, \"time\": 7}\n"
                          "]\n");

  TvxRun table = Tvx({"list", "c.code"});
  ASSERT_EQ(table.status, 0);
  EXPECT_TRUE(Contains(table.out, "甲.txt"));
  EXPECT_TRUE(Contains(table.out, "4097"));
}

TEST_F(TvxTest, SelectedIndicesAreDecryptedAndDeleted) {
  Make("a.txt", "alpha");
  Make("b.txt", "bravo");
  Make("c.txt", "charlie");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "a.txt", "b.txt", "c.txt"}).status, 0);

  TempDir out;
  TvxRun decrypt = Tvx({"decrypt", "-C", out.path().string(), "box.code", "2", "0", "2"});
  ASSERT_EQ(decrypt.status, 0) << decrypt.err;
  EXPECT_EQ(FilesIn(out.path()), (std::set<std::string>{"a.txt", "c.txt"}));

  TvxRun remove = Tvx({"delete", "box.code", "0"});
  ASSERT_EQ(remove.status, 0) << remove.err;
  TvxRun list = Tvx({"list", "--json", "box.code"});
  EXPECT_TRUE(Contains(list.out, "{\"index\": 0, \"name\": \"b.txt\""));
  EXPECT_TRUE(Contains(list.out, "{\"index\": 1, \"name\": \"c.txt\""));
  EXPECT_FALSE(Contains(list.out, "a.txt"));

  TempDir after;
  ASSERT_EQ(Tvx({"decrypt", "-C", after.path().string(), "box.code", "1"}).status, 0);
  EXPECT_EQ(FilesIn(after.path()), std::set<std::string>{"c.txt"});
  EXPECT_EQ(ReadFile(after.File("c.txt")), "charlie");
}

TEST_F(TvxTest, IndicesOutsideTheContainerAndDeletingEverythingAreRefused) {
  Make("a.txt", "alpha");
  Make("b.txt", "bravo");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "a.txt", "b.txt"}).status, 0);
  const std::string before = ReadFile(Path("box.code"));
  TempDir out;

  TvxRun decrypt = Tvx({"decrypt", "-C", out.path().string(), "box.code", "0", "2"});
  EXPECT_EQ(decrypt.status, 1);
  EXPECT_TRUE(Contains(decrypt.err, "has no file 2 (its files are numbered 0 to 1)")) << decrypt.err;
  EXPECT_TRUE(FilesIn(out.path()).empty());

  TvxRun all = Tvx({"delete", "box.code", "1", "0"});
  EXPECT_EQ(all.status, 1);
  EXPECT_TRUE(Contains(all.err, "cannot delete every file")) << all.err;
  EXPECT_EQ(Tvx({"delete", "box.code", "5"}).status, 1);
  EXPECT_EQ(ReadFile(Path("box.code")), before);
}

// While another program holds the container's lock (here the test itself, as the desktop program
// would), delete and encrypt --force over it fail at once, say why and leave it as it was.
TEST_F(TvxTest, AContainerInUseByAnotherProgramIsLeftAsItWas) {
  Make("a.txt", "alpha");
  Make("b.txt", "bravo");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "a.txt", "b.txt"}).status, 0);
  const std::string before = ReadFile(Path("box.code"));
  {
    const auto held = platform::RealFileSystem().LockExclusive(Path("box.code"));
    ASSERT_TRUE(held);
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"delete", "box.code", "0"}, {"encrypt", "--force", "-o", "box.code", "a.txt"}}) {
      TvxRun run = Tvx(args);
      EXPECT_EQ(run.status, 1) << args.front();
      EXPECT_TRUE(Contains(run.err, "the container \"box.code\" is in use by another program")) << run.err;
      EXPECT_EQ(ReadFile(Path("box.code")), before);
      EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"a.txt", "b.txt", "box.code"}));
    }
  }
  TvxRun after = Tvx({"delete", "box.code", "0"});
  EXPECT_EQ(after.status, 0) << after.err;
}

// Two deletes started together on one container: each goes through or finds the container in
// use, and the container ends as if the ones that went through had run one after the other.
TEST_F(TvxTest, DeletesAtTheSameTimeActOneAfterTheOther) {
  // A large entry that both keep, so that each rewrite lasts long enough for the other to start.
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 5; ++i) {
    files.emplace_back("f" + std::to_string(i), PatternBytes(i == 1 ? std::size_t{32} << 20 : 1000 + i, i + 1));
    Make(files.back().first, files.back().second);
  }
  ASSERT_EQ(Tvx({"encrypt", "-q", "-o", "box.code", "f0", "f1", "f2", "f3", "f4"}).status, 0);
  for (const auto& [name, bytes] : files) fs::remove(Path(name));
  const std::string original = ReadFile(Path("box.code"));
  // The names left after removing the entry at `index`.
  auto without = [](std::vector<std::string> names, std::size_t index) {
    names.erase(names.begin() + static_cast<std::ptrdiff_t>(index));
    return names;
  };
  const std::vector<std::string> all = {"f0", "f1", "f2", "f3", "f4"};
  const std::size_t indices[2] = {0, 3};

  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  for (int round = 0; round < 5; ++round) {
    SCOPED_TRACE(round);
    WriteFile(Path("box.code"), original);
    TempDir captures[2];
    pid_t pids[2];
    for (int k = 0; k < 2; ++k) {
      pids[k] = StartTvx({"delete", "-q", "box.code", std::to_string(indices[k])}, options, captures[k]);
    }
    bool done[2];
    for (int k = 0; k < 2; ++k) {
      TvxRun run = FinishTvx(pids[k], captures[k]);
      done[k] = run.status == 0;
      if (!done[k]) {
        EXPECT_EQ(run.status, 1) << run.err;
        EXPECT_TRUE(Contains(run.err, "is in use by another program")) << run.err;
      }
    }
    std::vector<std::vector<std::string>> possible;
    if (done[0] && done[1]) {
      possible = {without(without(all, indices[0]), indices[1]), without(without(all, indices[1]), indices[0])};
    } else if (done[0] || done[1]) {
      possible = {without(all, indices[done[0] ? 0 : 1])};
    } else {
      possible = {all};
    }
    TempDir out;
    TvxRun decrypt = Tvx({"decrypt", "-C", out.path().string(), "box.code"});
    ASSERT_EQ(decrypt.status, 0) << decrypt.err;
    const std::set<std::string> restored = FilesIn(out.path());
    bool matches = false;
    for (const auto& names : possible) matches = matches || restored == std::set<std::string>(names.begin(), names.end());
    EXPECT_TRUE(matches) << ::testing::PrintToString(restored);
    for (const auto& [name, bytes] : files) {
      if (restored.count(name)) {
        EXPECT_EQ(ReadFile(out.File(name)), bytes) << name;
      }
    }
    EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{"box.code"}) << "a \".new\" file was left";
  }
}

TEST_F(TvxTest, ADecryptOntoAFullDiskNamesTheFileAndTheReason) {
  if (!CanMountSmallDisk()) GTEST_SKIP() << "no mount namespaces here";
  Make("small.txt", "fits");
  Make("big.bin", PatternBytes(256 * 1024));
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "small.txt", "big.bin"}).status, 0);
  fs::create_directory(Path("full"));
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  options.smallDiskAt = Path("full");
  TvxRun run = RunTvx({"decrypt", "-C", "full", "box.code"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "cannot write \"full/big.bin\": no space left on the device")) << run.err;
}

TEST_F(TvxTest, ExistingFilesAreListedAndKeptUnlessForced) {
  Make("a.txt", "new a");
  Make("b.txt", "new b");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "a.txt", "b.txt"}).status, 0);
  TempDir out;
  WriteFile(out.File("b.txt"), "old b");
  TvxRun refused = Tvx({"decrypt", "-C", out.path().string(), "box.code"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "these files exist already; nothing was written")) << refused.err;
  EXPECT_TRUE(Contains(refused.err, out.File("b.txt"))) << refused.err;
  EXPECT_EQ(FilesIn(out.path()), std::set<std::string>{"b.txt"});
  EXPECT_EQ(ReadFile(out.File("b.txt")), "old b");
  // Only the named file is in the way of a run of index 0.
  EXPECT_EQ(Tvx({"decrypt", "-C", out.path().string(), "box.code", "0"}).status, 0);
  EXPECT_EQ(ReadFile(out.File("a.txt")), "new a");

  TvxRun forced = Tvx({"decrypt", "--force", "-C", out.path().string(), "box.code"});
  EXPECT_EQ(forced.status, 0) << forced.err;
  EXPECT_EQ(ReadFile(out.File("b.txt")), "new b");
  EXPECT_EQ(Tvx({"decrypt", "--force", "--ask", "-C", out.path().string(), "box.code"}).status, 2);
}

TEST_F(TvxTest, FilesOfOneNameAreAllRestoredAndTheRenamingIsSaid) {
  fs::create_directory(Path("d1"));
  fs::create_directory(Path("d2"));
  Make("d1/same.txt", "one");
  Make("d2/same.txt", "two");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "d1/same.txt", "d2/same.txt"}).status, 0);
  TempDir out;
  TvxRun run = Tvx({"decrypt", "-C", out.path().string(), "box.code"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesIn(out.path()), (std::set<std::string>{"same (1).txt", "same.txt"}));
  EXPECT_EQ(ReadFile(out.File("same.txt")), "one");
  EXPECT_EQ(ReadFile(out.File("same (1).txt")), "two");
  EXPECT_TRUE(Contains(run.err, "\"same.txt\" was written as \"" + out.File("same (1).txt") + "\"")) << run.err;
  EXPECT_TRUE(Contains(run.err, "decrypted 2 files")) << run.err;
}

TEST_F(TvxTest, InterruptingADecryptionKeepsAnExistingFileOfThatName) {
  { std::ofstream big(Path("big.bin"), std::ios::binary); }
  fs::resize_file(Path("big.bin"), std::uintmax_t{256} << 20);
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "big.bin"}).status, 0);
  fs::create_directory(Path("out"));
  Make("out/big.bin", "precious");
  TvxRun run =
      Interrupted({"decrypt", "--force", "-C", "out", "box.code"}, Path("out/.big.bin.tvx-part"), Path("out/big.bin"));
  EXPECT_EQ(run.status, 130);  // 128 + SIGINT, as shells report it
  EXPECT_TRUE(Contains(run.err, "cancelled")) << run.err;
  EXPECT_EQ(FilesIn(Path("out")), std::set<std::string>{"big.bin"});
  EXPECT_EQ(ReadFile(Path("out/big.bin")), "precious");
}

// A signal ignored when tvx starts (under nohup, in a script's background job) stays ignored: the
// run goes on to its end.
TEST_F(TvxTest, ASignalIgnoredAtStartDoesNotCancel) {
  { std::ofstream big(Path("big.bin"), std::ios::binary); }
  fs::resize_file(Path("big.bin"), std::uintmax_t{128} << 20);
  for (int signal : {SIGHUP, SIGINT, SIGTERM}) {
    SCOPED_TRACE(strsignal(signal));
    const std::string out = "box" + std::to_string(signal) + ".code";
    TvxRun run = Interrupted({"encrypt", "-q", "--format", "classic", "-o", out, "big.bin"}, Path("." + out + ".tvx-part"),
                             Path(out), signal, {signal});
    EXPECT_EQ(run.status, 0) << run.err;
    std::error_code error;
    EXPECT_GT(fs::file_size(Path(out), error), std::uintmax_t{128} << 20) << "the container holds the whole file";
  }
}

TEST_F(TvxTest, AFailedForcedEncryptionKeepsTheOldContainer) {
  Make("old.txt", "old");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "old.txt"}).status, 0);
  const std::string before = ReadFile(Path("box.code"));
  Make("big.bin", PatternBytes(1 << 20));
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  options.fileSizeLimit = 64 * 1024;  // the disk fills up part-way
  TvxRun run = RunTvx({"encrypt", "--force", "-o", "box.code", "big.bin"}, options);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "encryption failed: cannot write")) << run.err;
  EXPECT_TRUE(Contains(run.err, "no space left on the device")) << run.err;
  EXPECT_EQ(ReadFile(Path("box.code")), before);
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"big.bin", "box.code", "old.txt"}));
}

// Past the file-size limit (ulimit -f) a write fails as on a full disk, instead of the signal
// ending tvx with its outputs half written: each command says so and leaves nothing behind.
TEST_F(TvxTest, AFileSizeLimitFailsLikeAFullDisk) {
  Make("big.bin", PatternBytes(1 << 20));
  Make("small.txt", "small");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "big.bin", "small.txt"}).status, 0);
  const std::string before = ReadFile(Path("box.code"));
  fs::create_directory(Path("out"));
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  options.fileSizeLimit = 64 * 1024;
  const std::vector<std::string> commands[] = {
      {"encrypt", "-o", "new.code", "big.bin"}, {"decrypt", "-C", "out", "box.code"}, {"delete", "box.code", "1"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command[0]);
    const TvxRun run = RunTvx(command, options);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "no space left on the device")) << run.err;
  }
  EXPECT_EQ(ReadFile(Path("box.code")), before);
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"big.bin", "box.code", "out", "small.txt"}));
  EXPECT_EQ(FilesIn(Path("out")), (std::set<std::string>{"small.txt"}));
}

// FIFOs are no files to read or write: one given as a container or a source is refused at once,
// and one in the output folder named like an entry is named and left as it is.
TEST_F(TvxTest, FifosAreRefusedInsteadOfWaitedFor) {
  ASSERT_EQ(mkfifo(Path("pipe.code").c_str(), 0600), 0);
  Make("a.txt", "alpha");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "a.txt"}).status, 0);
  fs::create_directory(Path("out"));
  ASSERT_EQ(mkfifo(Path("out/a.txt").c_str(), 0600), 0);
  const std::vector<std::string> commands[] = {{"list", "pipe.code"},
                                               {"decrypt", "-C", "out", "pipe.code"},
                                               {"delete", "pipe.code", "0"},
                                               {"encrypt", "-o", "x.code", "pipe.code"},
                                               {"decrypt", "--force", "-C", "out", "box.code"}};
  for (const auto& command : commands) {
    SCOPED_TRACE(command.front() + " " + command.back());
    const TvxRun run = Tvx(command);
    EXPECT_EQ(run.status, 1) << run.err;
    EXPECT_TRUE(Contains(run.err, "not a regular file")) << run.err;
  }
  EXPECT_TRUE(fs::is_fifo(Path("out/a.txt")));
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"a.txt", "box.code", "out", "pipe.code"}));
}

// A file named "a:b" here comes back as "a:b": ":" separates nothing on this system.
TEST_F(TvxTest, NamesWithColonsAndBackslashesComeBackWhole) {
  Make("a:b", "colon");
  Make("c\\d", "backslash");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "a:b", "c\\d"}).status, 0);
  TempDir out;
  WriteFile(out.File("b"), "the user's b");
  const TvxRun run = Tvx({"decrypt", "-C", out.path().string(), "box.code"});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(FilesIn(out.path()), (std::set<std::string>{"a:b", "b", "c\\d"}));
  EXPECT_EQ(ReadFile(out.File("a:b")), "colon");
  EXPECT_EQ(ReadFile(out.File("b")), "the user's b");
}

// The soft core size limit in /proc/PID/limits, or "" while it cannot be read.
std::string CoreLimit(pid_t pid) {
  // Files under /proc have no size to measure: read to the end.
  std::ifstream in("/proc/" + std::to_string(pid) + "/limits");
  const std::string limits((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::size_t line = limits.find("Max core file size");
  if (line == std::string::npos) return "";
  std::istringstream fields(limits.substr(line + std::strlen("Max core file size")));
  std::string soft;
  fields >> soft;
  return soft;
}

// The writing end of the FIFO at `path`, opened once a reader (tvx, waiting for its password)
// has opened it; -1 when none did within ten seconds.
int WriterOnceRead(const std::string& path) {
  int writer = -1;
  for (int i = 0; i < 1000 && writer < 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  }
  return writer;
}

// While tvx holds a password it cannot leave a core dump, whatever limit it was started with.
TEST_F(TvxTest, NoCoreDumpWhileAPasswordIsHeld) {
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_CORE, &saved), 0);
  if (saved.rlim_max == 0) GTEST_SKIP() << "core dumps are off here for every process";
  struct rlimit allowed = saved;
  allowed.rlim_cur = saved.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_CORE, &allowed), 0);
  Make("a.txt", "alpha");
  ASSERT_EQ(mkfifo(Path("pw").c_str(), 0600), 0);
  TempDir capture;
  TvxOptions options;
  options.folder = dir_.path().string();
  // Reading the password from a FIFO waits for its writer: tvx is looked at while it waits.
  const pid_t pid = StartTvx({"encrypt", "--password-file", "pw", "-o", "box.code", "a.txt"}, options, capture);
  setrlimit(RLIMIT_CORE, &saved);
  ASSERT_GT(pid, 0);
  const int writer = WriterOnceRead(Path("pw"));
  ASSERT_GE(writer, 0) << "tvx never opened its password file";
  EXPECT_EQ(CoreLimit(pid), "0");
  const std::string line = std::string(kPassword) + "\n";
  EXPECT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(writer);
  EXPECT_EQ(FinishTvx(pid, capture).status, 0);
}

// A file that goes while tvx waits for the password, after it was checked, is left out of the
// container, which says so, also where the files are many and read ahead of their packing.
TEST_F(TvxTest, AFileGoneAfterItsCheckIsLeftOutAndNamed) {
  constexpr int kFiles = 600;
  std::vector<std::string> args = {"encrypt", "--password-file", "pw", "-o", "box.code"};
  for (int i = 0; i < kFiles; ++i) {
    Make(std::to_string(i) + ".bin", PatternBytes(static_cast<std::size_t>(100 + i), static_cast<std::uint32_t>(i)));
    args.push_back(std::to_string(i) + ".bin");
  }
  ASSERT_EQ(mkfifo(Path("pw").c_str(), 0600), 0);
  TempDir capture;
  TvxOptions options;
  options.folder = dir_.path().string();
  const pid_t pid = StartTvx(args, options, capture);
  ASSERT_GT(pid, 0);
  const int writer = WriterOnceRead(Path("pw"));
  ASSERT_GE(writer, 0) << "tvx never opened its password file";
  fs::remove(Path("300.bin"));
  const std::string line = std::string(kPassword) + "\n";
  EXPECT_EQ(write(writer, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  close(writer);
  const TvxRun run = FinishTvx(pid, capture);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(Contains(run.err, "cannot read \"" + Path("300.bin") + "\" any more")) << run.err;
  const TvxRun list = Tvx({"list", "--json", "box.code"});
  ASSERT_EQ(list.status, 0) << list.err;
  EXPECT_EQ(std::count(list.out.begin(), list.out.end(), '\n'), kFiles - 1 + 2) << list.out.substr(0, 200);
  EXPECT_FALSE(Contains(list.out, "\"300.bin\""));
  EXPECT_TRUE(Contains(list.out, "\"301.bin\""));
}

TEST_F(TvxTest, WrongPasswordExitsWithThreeAndWritesNothing) {
  Make("a.txt", "alpha");
  ASSERT_EQ(Tvx({"encrypt", "-o", "box.code", "a.txt"}).status, 0);
  const std::string before = ReadFile(Path("box.code"));
  TempDir out;
  const std::vector<std::vector<std::string>> commands = {
      {"list", "box.code"},
      {"decrypt", "-C", out.path().string(), "box.code"},
      {"decrypt", "-C", out.path().string(), "box.code", "0"},
      {"delete", "box.code", "0"},
  };
  for (const auto& args : commands) {
    TvxRun run = Tvx(args, "wrong");
    EXPECT_EQ(run.status, 3) << args.front();
    EXPECT_TRUE(Contains(run.err, "wrong password for \"box.code\"")) << run.err;
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(FilesIn(out.path()).empty());
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"a.txt", "box.code"}));
  EXPECT_EQ(ReadFile(Path("box.code")), before);
  // Blanks around a password do not count, as in the desktop program.
  EXPECT_EQ(Tvx({"list", "box.code"}, std::string("  ") + kPassword + " ").status, 0);
}

TEST_F(TvxTest, FilesThatAreNotContainersAreRefusedBeforeAPasswordIsNeeded) {
  Make("text.code", "this is not a container at all");
  Make("short.code", "7064");
  TempDir out;
  for (const char* name : {"text.code", "short.code"}) {
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"list", name}, {"decrypt", "-C", out.path().string(), name}, {"delete", name, "0"}}) {
      TvxOptions noPassword;
      noPassword.folder = dir_.path().string();
      TvxRun run = RunTvx(args, noPassword);
      EXPECT_EQ(run.status, 1) << args.front() << " " << name;
      EXPECT_TRUE(Contains(run.err, std::string("\"") + name + "\" is not a TVXEncode container")) << run.err;
    }
  }
  TvxRun missing = Tvx({"list", "missing.code"});
  EXPECT_EQ(missing.status, 1);
  EXPECT_TRUE(Contains(missing.err, "cannot open \"missing.code\": no such file")) << missing.err;
  EXPECT_TRUE(FilesIn(out.path()).empty());
  EXPECT_EQ(FilesIn(dir_.path()), (std::set<std::string>{"text.code", "short.code"}));
}

TEST_F(TvxTest, EveryFileIsCheckedBeforeAnythingIsWritten) {
  Make("good.txt", "good");
  Make("locked.txt", "secret");
  fs::create_directory(Path("folder"));
  ASSERT_EQ(chmod(Path("locked.txt").c_str(), 0), 0);
  // Root reads every file: then tvx runs as the unprivileged user "nobody".
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  if (geteuid() == 0) {
    options.uid = 65534;
    fs::permissions(dir_.path(), fs::perms::all);
  }
  struct Case {
    std::vector<std::string> files;
    const char* message;
  };
  const Case cases[] = {
      {{"good.txt", "missing.txt"}, "tvx: cannot read \"missing.txt\": no such file or folder"},
      {{"good.txt", "folder"}, "tvx: \"folder\" is a folder"},
      {{"locked.txt", "good.txt"}, "tvx: cannot read \"locked.txt\": permission denied"},
  };
  for (const Case& c : cases) {
    std::vector<std::string> args = {"encrypt", "-o", "box.code"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    TvxRun run = RunTvx(args, options);
    EXPECT_EQ(run.status, 1) << c.message;
    EXPECT_TRUE(Contains(run.err, c.message)) << run.err;
    EXPECT_FALSE(fs::exists(Path("box.code"))) << c.message;
  }
}

TEST_F(TvxTest, TheOutputMustNotBeOneOfTheSources) {
  Make("a.txt", "alpha");
  fs::create_hard_link(Path("a.txt"), Path("hard.code"));
  fs::create_symlink(Path("a.txt"), Path("soft.code"));
  for (const char* output : {"a.txt", "./a.txt", "hard.code", "soft.code"}) {
    TvxRun run = Tvx({"encrypt", "--force", "-o", output, "a.txt"});
    EXPECT_EQ(run.status, 1) << output;
    EXPECT_TRUE(Contains(run.err, "is one of the files to encrypt")) << run.err;
    EXPECT_EQ(ReadFile(Path("a.txt")), "alpha");
  }
}

TEST_F(TvxTest, AnExistingOutputIsReplacedOnlyWithForce) {
  Make("a.txt", "alpha");
  Make("box.code", std::string(100000, 'o'));
  TvxRun refused = Tvx({"encrypt", "-o", "box.code", "a.txt"});
  EXPECT_EQ(refused.status, 1);
  EXPECT_TRUE(Contains(refused.err, "already exists; add --force")) << refused.err;
  EXPECT_EQ(ReadFile(Path("box.code")), std::string(100000, 'o'));

  ASSERT_EQ(Tvx({"encrypt", "--force", "-o", "box.code", "a.txt"}).status, 0);
  EXPECT_LT(fs::file_size(Path("box.code")), 100000u);
  EXPECT_EQ(Tvx({"list", "box.code"}).status, 0);
}

TEST_F(TvxTest, PasswordFileTakesItsFirstLine) {
  Make("a.txt", "alpha");
  Make("pw", std::string(kPassword) + "\r\nsecond line\n");
  TvxOptions options;
  options.folder = dir_.path().string();
  ASSERT_EQ(RunTvx({"encrypt", "--password-file", "pw", "-o", "box.code", "a.txt"}, options).status, 0);
  EXPECT_EQ(Tvx({"list", "box.code"}).status, 0);  // the same password through TVX_PASSWORD

  TvxRun noPassword = RunTvx({"list", "box.code"}, options);
  EXPECT_EQ(noPassword.status, 2);
  EXPECT_TRUE(Contains(noPassword.err, "no terminal")) << noPassword.err;
}

TEST_F(TvxTest, ProgressBarNamesTheFileOnATerminal) {
  Make("报告.txt", PatternBytes(300000));
  int master = -1, slave = -1;
  ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
  TvxOptions options;
  options.folder = dir_.path().string();
  options.env["TVX_PASSWORD"] = kPassword;
  options.stderrFd = slave;
  TempDir capture;
  pid_t pid = StartTvx({"encrypt", "-o", "box.code", "报告.txt"}, options, capture);
  close(slave);
  std::string screen;
  char buffer[4096];
  for (ssize_t n; (n = read(master, buffer, sizeof buffer)) > 0;) screen.append(buffer, static_cast<size_t>(n));
  close(master);
  TvxRun run = FinishTvx(pid, capture);
  EXPECT_EQ(run.status, 0);
  EXPECT_TRUE(Contains(screen, "100%")) << screen;
  EXPECT_TRUE(Contains(screen, "报告.txt")) << screen;
  EXPECT_TRUE(Contains(screen, "encrypted 1 file into")) << screen;
}

// A tvx killed outright (SIGKILL, a crash, a power cut) cannot clean up: it writes every output as
// a file without a name, so that nothing of it, plaintext least of all, stays in the output folder.
TEST_F(TvxTest, AKilledRunLeavesNothingOfItsOutput) {
  { std::ofstream big(Path("big.bin"), std::ios::binary); }
  fs::resize_file(Path("big.bin"), std::uintmax_t{64} << 20);
  std::set<std::string> kept = {"big.bin"};
  for (const std::string format : {"classic", "sealed"}) {
    SCOPED_TRACE(format);
    const std::string box = format + ".code";
    ASSERT_EQ(Tvx({"encrypt", "-q", "--format", format, "-o", box, "big.bin"}).status, 0);
    const std::string out = "out-" + format;
    fs::create_directory(Path(out));
    Interrupted({"decrypt", "-C", out, box}, Path(out + "/.big.bin.tvx-part"), Path(out + "/big.bin"), SIGKILL);
    EXPECT_EQ(FilesIn(Path(out)), std::set<std::string>{});
    const std::string killed = "killed-" + format + ".code";
    Interrupted({"encrypt", "-q", "--format", format, "-o", killed, "big.bin"}, Path("." + killed + ".tvx-part"),
                Path(killed), SIGKILL);
    kept.insert({box, out});
    EXPECT_EQ(FilesIn(dir_.path()), kept);
  }
}

TEST_F(TvxTest, InterruptingAnEncryptionLeavesNoContainer) {
  // Sparse, so it costs no disk space, and large enough to be interrupted well before its end.
  { std::ofstream big(Path("big.bin"), std::ios::binary); }
  fs::resize_file(Path("big.bin"), std::uintmax_t{512} << 20);
  // Interrupted once the container is being written, under its temporary name.
  TvxRun run = Interrupted({"encrypt", "-o", "box.code", "big.bin"}, Path(".box.code.tvx-part"), Path("box.code"));
  EXPECT_EQ(run.status, 130);  // 128 + SIGINT, as shells report it
  EXPECT_TRUE(Contains(run.err, "cancelled")) << run.err;
  EXPECT_EQ(FilesIn(dir_.path()), std::set<std::string>{"big.bin"});
}

}  // namespace
}  // namespace tvx::testing
