// The real file system behind the engine: streams, 64-bit positions, create modes, rename, locks,
// links, owners and the narrow-path conversion.
#include "platform/file_system.h"

#include <gtest/gtest.h>

#ifndef _WIN32
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <cstring>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "platform/narrow_text.h"
#include "platform/path.h"
#include "support/temp_dir.h"

namespace tvx::platform {
namespace {

using tvx::testing::ReadFile;
using tvx::testing::TempDir;
using tvx::testing::WriteFile;

TEST(FileSystemTest, WriteReadSeekTellSize) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  std::string path = dir.File("a.bin");
  {
    auto file = fs.Create(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("hello world", 11));
    EXPECT_EQ(file->Tell(), 11);
    EXPECT_EQ(file->Size(), 11);
    EXPECT_EQ(file->Tell(), 11);  // measuring the size goes back
    ASSERT_TRUE(file->Close());
    EXPECT_TRUE(file->Close());
  }
  auto file = fs.OpenForRead(path);
  ASSERT_TRUE(file);
  char buf[32];
  ASSERT_TRUE(file->Seek(6, SeekFrom::kBegin));
  EXPECT_EQ(file->Read(buf, sizeof buf), 5);  // short read at the end
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_EQ(file->Read(buf, sizeof buf), 0);
  ASSERT_TRUE(file->Seek(-5, SeekFrom::kEnd));
  EXPECT_EQ(file->Read(buf, 2), 2);
  EXPECT_FALSE(file->Write("x", 1));  // opened for reading only
}

TEST(FileSystemTest, PositionsBeyondFourGiB) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  std::string path = dir.File("sparse.bin");
  const std::int64_t far = (std::int64_t{5} << 30) + 3;
  {
    auto file = fs.Create(path);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(far, SeekFrom::kBegin));
    ASSERT_TRUE(file->Write("z", 1));
    ASSERT_TRUE(file->Close());
  }
  auto file = fs.OpenForRead(path);
  ASSERT_TRUE(file);
  EXPECT_EQ(file->Size(), far + 1);
  ASSERT_TRUE(file->Seek(far, SeekFrom::kBegin));
  EXPECT_EQ(file->Tell(), far);
  char c = 0;
  EXPECT_EQ(file->Read(&c, 1), 1);
  EXPECT_EQ(c, 'z');
  EXPECT_EQ(fs.Stat(path)->size, far + 1);
}

TEST(FileSystemTest, CreateModes) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  std::string path = dir.File("x");
  WriteFile(path, "old contents");
  Error error = Error::kOk;
  EXPECT_FALSE(fs.CreateNew(path, &error));
  EXPECT_EQ(error, Error::kExists);
  EXPECT_EQ(ReadFile(path), "old contents");
  {
    auto file = fs.Create(path);  // truncates
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("new", 3));
  }  // closed by the destructor
  EXPECT_EQ(ReadFile(path), "new");
  EXPECT_TRUE(fs.CreateNew(dir.File("fresh")));

  EXPECT_FALSE(fs.OpenForRead(dir.File("missing"), &error));
  EXPECT_EQ(error, Error::kNotFound);
  EXPECT_FALSE(fs.OpenForRead(dir.path().string(), &error));
  EXPECT_EQ(error, Error::kIsDirectory);
  EXPECT_FALSE(fs.Create(dir.File(std::string(300, 'n')), &error));  // over NAME_MAX
#ifndef _WIN32
  EXPECT_EQ(error, Error::kNameTooLong);  // Wine's reason is not the system's
#endif

  // In place: nothing created or emptied; what is written lands where the file is positioned, and
  // a cut keeps the position.
  EXPECT_FALSE(fs.OpenForUpdate(dir.File("missing"), &error));
  EXPECT_EQ(error, Error::kNotFound);
  WriteFile(path, "0123456789");
  {
    auto file = fs.OpenForUpdate(path);
    ASSERT_TRUE(file);
    char first[4] = {};
    ASSERT_EQ(file->Read(first, 3), 3);
    EXPECT_STREQ(first, "012");
    ASSERT_TRUE(file->Seek(8, SeekFrom::kBegin));
    ASSERT_TRUE(file->Write("xy", 2));
    ASSERT_TRUE(file->Truncate(5));
    EXPECT_EQ(file->Tell(), 10);
    EXPECT_EQ(file->Size(), 5);
    ASSERT_TRUE(file->Seek(0, SeekFrom::kEnd));
    ASSERT_TRUE(file->Write("!", 1));
  }
  EXPECT_EQ(ReadFile(path), "01234!");
}

// A file keeps the operating system's reason for its last failed call. Past the file-size limit,
// with SIGXFSZ ignored as the programs do, every write fails with EFBIG: a full disk to the user.
TEST(FileSystemTest, FailedCallsKeepTheOperatingSystemsReason) {
#ifdef _WIN32
  GTEST_SKIP() << "no file-size limit (ulimit -f) on Windows";
#else
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string big(4096, 'b');
  struct rlimit saved;
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  const auto previous = signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = saved;
  small.rlim_cur = 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  {
    auto file = fs.Create(dir.File("unbuffered"), nullptr, 16);
    ASSERT_TRUE(file);
    EXPECT_FALSE(file->Write(big.data(), big.size()));  // larger than the buffer: goes out at once
    EXPECT_EQ(file->LastError(), Error::kNoSpace);
  }
  {
    auto file = fs.Create(dir.File("buffered"), nullptr, kDefaultFileBuffer);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Seek(2048, SeekFrom::kBegin));
    ASSERT_TRUE(file->Write("x", 1));  // held in the buffer
    EXPECT_FALSE(file->Flush());
    EXPECT_EQ(file->LastError(), Error::kNoSpace);
  }
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, previous);
#endif
}

// Only regular files are opened: a FIFO is refused at once instead of waiting for a writer, and
// a link at a name being created is not followed.
TEST(FileSystemTest, NonRegularFilesAndLinksAreRefused) {
#ifdef _WIN32
  GTEST_SKIP() << "FIFOs and symbolic links are POSIX facilities; windows_file_system_test.cpp has the devices";
#else
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  ASSERT_EQ(mkfifo(dir.File("fifo").c_str(), 0600), 0);
  WriteFile(dir.File("victim"), "kept");
  std::filesystem::create_symlink(dir.File("victim"), dir.File("link"));
  std::filesystem::create_symlink(dir.File("nowhere"), dir.File("dangling"));
  Error error = Error::kOk;
  EXPECT_FALSE(fs.OpenForRead(dir.File("fifo"), &error));
  EXPECT_EQ(error, Error::kNotRegular);
  EXPECT_FALSE(fs.OpenForRead("/dev/null", &error));
  EXPECT_EQ(error, Error::kNotRegular);
  EXPECT_FALSE(fs.Create(dir.File("fifo"), &error));
  EXPECT_EQ(error, Error::kNotRegular);
  EXPECT_FALSE(fs.Create(dir.File("link"), &error));
  EXPECT_EQ(error, Error::kLink);
  EXPECT_FALSE(fs.OpenForUpdate(dir.File("link"), &error));
  EXPECT_EQ(error, Error::kLink);
  EXPECT_FALSE(fs.OpenForUpdate(dir.File("fifo"), &error));
  EXPECT_EQ(error, Error::kNotRegular);
  EXPECT_FALSE(fs.CreateNew(dir.File("dangling"), &error));
  EXPECT_EQ(error, Error::kExists);
  EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
  EXPECT_EQ(ReadFile(dir.File("victim")), "kept");

  // What a file of this program's may replace, and what it must leave.
  WriteFile(dir.File("plain"), "p");
  ASSERT_EQ(link(dir.File("victim").c_str(), dir.File("hard").c_str()), 0);
  std::filesystem::create_directory(dir.File("sub"));
  std::filesystem::create_directory_symlink(dir.File("sub"), dir.File("sublink"));
  struct Case {
    std::string name;
    Error own;
  } cases[] = {{"plain", Error::kOk}, {"missing", Error::kOk}, {"link", Error::kLink}, {"dangling", Error::kLink},
               {"hard", Error::kOk}, {"fifo", Error::kNotRegular}, {"sub", Error::kIsDirectory}};
  for (const Case& c : cases) EXPECT_EQ(CheckOwnOutputName(fs, dir.File(c.name)), c.own) << c.name;
  EXPECT_EQ(CheckPathBelow(fs, dir.path().string(), "sub/x"), Error::kOk);
  EXPECT_EQ(CheckPathBelow(fs, dir.path().string(), "sublink/x"), Error::kLink);
  EXPECT_EQ(CheckPathBelow(fs, dir.path().string(), "sub/missing/x"), Error::kOk);
  EXPECT_EQ(CheckPathBelow(fs, dir.path().string(), "plain/x"), Error::kNotFound);
  // The chosen folder itself may be reached through a link.
  EXPECT_EQ(CheckPathBelow(fs, dir.File("sublink"), "x"), Error::kOk);
#endif
}

TEST(FileSystemTest, RenameReplacesRemoveDeletes) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  WriteFile(dir.File("a"), "A");
  WriteFile(dir.File("b"), "B");
  EXPECT_EQ(fs.Rename(dir.File("a"), dir.File("b")), Error::kOk);
  EXPECT_EQ(ReadFile(dir.File("b")), "A");
  EXPECT_FALSE(Exists(fs, dir.File("a")));
  EXPECT_EQ(fs.Remove(dir.File("b")), Error::kOk);
  EXPECT_EQ(fs.Remove(dir.File("b")), Error::kNotFound);
  EXPECT_EQ(fs.SyncDirectory(dir.path().string()), Error::kOk);
}

#ifndef _WIN32
// Under the usual umask (022), a file that may hold plaintext is owner-only from the call that
// makes it, named or not; other permissions and times come later through the open file.
TEST(FileSystemTest, NewFilesAreOwnerOnlyFromTheCallThatMakesThem) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const mode_t saved = ::umask(022);
  auto modeOf = [](const std::string& path) {
    struct stat st;
    return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0777u;
  };
  Error error = Error::kOk;
  auto named = fs.CreateNew(dir.File("named"), &error);
  ASSERT_TRUE(named) << ErrorText(error);
  EXPECT_EQ(modeOf(dir.File("named")), 0600u);
  auto below = fs.CreateNewBelow(dir.path().string(), "below", &error);
  ASSERT_TRUE(below) << ErrorText(error);
  EXPECT_EQ(modeOf(dir.File("below")), 0600u);
  ASSERT_EQ(below->SetPermissions(0640), Error::kOk);
  ASSERT_EQ(below->SetTimes(1000000000), Error::kOk);
  EXPECT_EQ(modeOf(dir.File("below")), 0640u);
  EXPECT_EQ(fs.Stat(dir.File("below"))->modification_time, 1000000000);
  auto unnamed = fs.CreateUnnamedBelow(dir.path().string(), "unnamed", &error);
  if (unnamed) {
    ASSERT_TRUE(unnamed->Write("data", 4));
    ASSERT_EQ(fs.LinkBelow(*unnamed, dir.path().string(), "unnamed"), Error::kOk);
    EXPECT_EQ(modeOf(dir.File("unnamed")), 0600u);
    EXPECT_TRUE(unnamed->Close());
    EXPECT_EQ(ReadFile(dir.File("unnamed")), "data");
  } else {
    EXPECT_EQ(error, Error::kUnsupported);
  }
  ::umask(saved);
}
#endif

// Without being asked to, naming never replaces: a taken name fails with kExists and both files
// stay as they were. A file without a name that is never named leaves nothing.
TEST(FileSystemTest, NamingWithoutReplacingKeepsATakenName) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string root = dir.path().string();
  WriteFile(dir.File("a"), "A");
  WriteFile(dir.File("taken"), "T");
  EXPECT_EQ(fs.RenameNoReplace(dir.File("a"), dir.File("taken")), Error::kExists);
  EXPECT_EQ(fs.RenameBelowNoReplace(root, "a", "taken"), Error::kExists);
  EXPECT_EQ(ReadFile(dir.File("a")), "A");
  EXPECT_EQ(ReadFile(dir.File("taken")), "T");
  EXPECT_EQ(fs.RenameBelowNoReplace(root, "a", "free"), Error::kOk);
  EXPECT_EQ(ReadFile(dir.File("free")), "A");
  EXPECT_EQ(fs.RenameNoReplace(dir.File("free"), dir.File("a")), Error::kOk);
  EXPECT_EQ(ReadFile(dir.File("a")), "A");

  Error error = Error::kOk;
  if (auto unnamed = fs.CreateUnnamedBelow(root, "taken", &error)) {
    ASSERT_TRUE(unnamed->Write("U", 1) && unnamed->Flush());
    EXPECT_EQ(fs.LinkBelow(*unnamed, root, "taken"), Error::kExists);
    EXPECT_EQ(ReadFile(dir.File("taken")), "T");
  } else {
    EXPECT_EQ(error, Error::kUnsupported);
  }
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"a", "taken"}));
}

TEST(FileSystemTest, NarrowPathsAreConvertedForTheDisk) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  std::string narrowName = "\xD6\xD0\xCE\xC4.txt";  // 中文.txt in GB18030
  std::string narrowPath = JoinPath(*Utf8ToNarrow(dir.path().string()), narrowName);
  {
    auto file = fs.Create(narrowPath);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("x", 1));
  }
  EXPECT_TRUE(std::filesystem::exists(dir.path() / tvx::testing::Utf8Path("\xE4\xB8\xAD\xE6\x96\x87.txt")));
  EXPECT_TRUE(Exists(fs, narrowPath));
  EXPECT_EQ(fs.OpenForRead("\xD6", nullptr), nullptr);  // not valid GB18030
  Error error = Error::kOk;
  fs.OpenForRead(std::string("\xD6"), &error);
  EXPECT_EQ(error, Error::kBadName);
}

TEST(FileSystemTest, IdentityFreeSpaceAndDirectories) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  WriteFile(dir.File("f"), "1");
  EXPECT_TRUE(IsSameFile(fs, dir.File("f"), dir.path().string() + "/./f"));
  std::filesystem::create_hard_link(dir.File("f"), dir.File("g"));
  EXPECT_TRUE(IsSameFile(fs, dir.File("f"), dir.File("g")));
  WriteFile(dir.File("h"), "1");
  EXPECT_FALSE(IsSameFile(fs, dir.File("f"), dir.File("h")));
  EXPECT_FALSE(IsSameFile(fs, dir.File("f"), dir.File("missing")));

  EXPECT_EQ(fs.FreeSpace("ab"), ~std::uint64_t{0});
  std::uint64_t free = fs.FreeSpace(dir.File("f"));
  EXPECT_GT(free, 0u);
  EXPECT_NE(free, ~std::uint64_t{0});

  EXPECT_EQ(fs.CreateDirectory(dir.File("sub")), Error::kOk);
  EXPECT_EQ(fs.CreateDirectory(dir.File("sub")), Error::kExists);
  EXPECT_TRUE(IsDirectory(fs, dir.File("sub")));
  EXPECT_FALSE(IsDirectory(fs, dir.File("f")));
}

// What an open file says of itself, whether a file may be read, and the sync of a whole file
// system, where the system has one.
TEST(FileSystemTest, OpenFilesSayWhatTheyAreAndWholeFileSystemsSync) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  WriteFile(dir.File("f"), "12345");
  ASSERT_EQ(fs.SetTimes(dir.File("f"), 1700000000), Error::kOk);
  auto read = fs.OpenForRead(dir.File("f"));
  ASSERT_NE(read, nullptr);
  const std::optional<FileInfo> opened = read->Info();
  const std::optional<FileInfo> named = fs.Stat(dir.File("f"));
  ASSERT_TRUE(opened && named);
  EXPECT_EQ(opened->size, 5);
  EXPECT_TRUE(opened->is_regular);
#ifndef _WIN32
  // Taken from the open file itself, as it was when it was opened: a later change of the name or
  // the size does not move it.
  EXPECT_EQ(opened->inode, named->inode);
  EXPECT_EQ(opened->modification_time, 1700000000);
  WriteFile(dir.File("f"), "1234567890");
  EXPECT_EQ(read->Info()->size, 5);
#endif
  auto written = fs.Create(dir.File("w"));
  ASSERT_NE(written, nullptr);
  ASSERT_TRUE(written->Write("abc", 3));
  EXPECT_EQ(written->Info()->size, 3);  // the buffered bytes too

  EXPECT_EQ(fs.CheckReadable(dir.File("f")), Error::kOk);
  EXPECT_EQ(fs.CheckReadable(dir.File("missing")), Error::kNotFound);
#ifdef _WIN32
  EXPECT_FALSE(fs.SyncsWholeFileSystem());
  EXPECT_EQ(fs.SyncFileSystem(dir.path().string()), Error::kUnsupported);
#else
  EXPECT_TRUE(fs.SyncsWholeFileSystem());
  EXPECT_EQ(fs.SyncFileSystem(dir.path().string()), Error::kOk);
  EXPECT_EQ(fs.SyncFileSystem(dir.File("missing")), Error::kNotFound);
#endif
}

#ifndef _WIN32
// The calls that let several threads share one file: reads and writes at positions from many
// threads at once, in a file whose room was reserved first, seen by ordinary reads and writes
// afterwards. A pipe has no positions.
TEST(FileSystemTest, ReadsAndWritesAtPositionsFromManyThreads) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  std::string bytes(300000, '\0');
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  WriteFile(dir.File("in"), bytes);
  auto in = fs.OpenForRead(dir.File("in"));
  ASSERT_NE(in, nullptr);
  char first[4];
  ASSERT_EQ(in->Read(first, sizeof first), 4);
  std::vector<std::string> got(8);
  std::vector<std::int64_t> counts(8);
  {
    std::vector<std::jthread> readers;
    for (std::size_t t = 0; t < got.size(); ++t) {
      readers.emplace_back([&, t] {
        got[t].resize(40000);
        Error error = Error::kOk;
        counts[t] = in->ReadAt(got[t].data(), got[t].size(), static_cast<std::int64_t>(t * 40000), &error);
      });
    }
  }
  for (std::size_t t = 0; t < got.size(); ++t) {
    const std::size_t at = t * 40000;
    const std::size_t expected = std::min<std::size_t>(40000, bytes.size() - at);  // short at the end
    ASSERT_EQ(counts[t], static_cast<std::int64_t>(expected)) << t;
    EXPECT_EQ(got[t].substr(0, expected), bytes.substr(at, expected)) << t;
  }
  ASSERT_EQ(in->Read(first, sizeof first), 4);  // the position did not move
  EXPECT_EQ(std::string(first, 4), bytes.substr(4, 4));

  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  ::close(ends[1]);
  auto pipe = AdoptDescriptor(ends[0], "rb");
  ASSERT_NE(pipe, nullptr);
  Error error = Error::kOk;
  EXPECT_EQ(pipe->ReadAt(first, sizeof first, 0, &error), kCannotReadAt);

  EXPECT_EQ(pipe->WriteAt(first, 0, 0), Error::kUnsupported);

  auto out = fs.Create(dir.File("out"));
  ASSERT_NE(out, nullptr);
  ASSERT_TRUE(out->Allocate(static_cast<std::int64_t>(bytes.size())));
  EXPECT_EQ(out->Size(), static_cast<std::int64_t>(bytes.size()));
  EXPECT_EQ(out->Tell(), 0);
  // Pieces of odd sizes written from many threads at once, in no order.
  {
    std::vector<std::jthread> writers;
    std::vector<Error> results(8, Error::kIo);
    for (std::size_t t = 0; t < results.size(); ++t) {
      writers.emplace_back([&, t] {
        const std::size_t at = (7 - t) * 40000;
        const std::size_t n = std::min<std::size_t>(40000, bytes.size() - at);
        results[t] = out->WriteAt(bytes.data() + at, n, static_cast<std::int64_t>(at));
      });
    }
    writers.clear();
    for (Error result : results) EXPECT_EQ(result, Error::kOk);
  }
  EXPECT_EQ(out->Tell(), 0);
  ASSERT_TRUE(out->Seek(0, SeekFrom::kEnd));
  ASSERT_TRUE(out->Write("!", 1));  // the stream goes on after what was written at positions
  ASSERT_TRUE(out->Close());
  EXPECT_EQ(ReadFile(dir.File("out")), bytes + "!");
}
#endif

// A lock excludes every other lock on the same file, this process's own included, until it is
// destroyed; it belongs to the file, so a file renamed over the path is free again.
TEST(FileSystemTest, ExclusiveLocks) {
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  WriteFile(dir.File("box"), "box");
  WriteFile(dir.File("other"), "other");
  Error error = Error::kOk;
  auto held = fs.LockExclusive(dir.File("box"), &error);
  ASSERT_TRUE(held);
  EXPECT_EQ(error, Error::kOk);
  EXPECT_FALSE(fs.LockExclusive(dir.File("box"), &error));
  EXPECT_EQ(error, Error::kInUse);
#ifndef _WIN32
  std::filesystem::create_symlink(dir.File("box"), dir.File("link"));
  EXPECT_FALSE(fs.LockExclusive(dir.File("link"), &error)) << "the same file under another name";
  EXPECT_EQ(error, Error::kInUse);
#endif
  std::filesystem::create_hard_link(dir.File("box"), dir.File("hard"));
  EXPECT_FALSE(fs.LockExclusive(dir.File("hard"), &error)) << "the same file under another name";
  EXPECT_EQ(error, Error::kInUse);
  EXPECT_TRUE(fs.LockExclusive(dir.File("other")));
  EXPECT_EQ(ReadFile(dir.File("box")), "box");

  held.reset();
  held = fs.LockExclusive(dir.File("box"), &error);
  EXPECT_TRUE(held) << ErrorText(error);
  ASSERT_EQ(fs.Rename(dir.File("other"), dir.File("box")), Error::kOk);
  EXPECT_TRUE(fs.LockExclusive(dir.File("box"))) << "the lock stayed with the replaced file";

  EXPECT_FALSE(fs.LockExclusive(dir.File("missing"), &error));
  EXPECT_EQ(error, Error::kNotFound);
}

TEST(FileSystemTest, ResolvedPathFollowsOnlyALinkToItsFinalTarget) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links are a POSIX facility here";
#else
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  const std::string folder = std::filesystem::canonical(dir.path()).string();
  std::filesystem::create_directory(dir.path() / "sub");
  WriteFile(dir.File("sub/box"), "box");
  std::filesystem::create_symlink("sub/box", dir.File("relative"));
  std::filesystem::create_symlink(dir.File("relative"), dir.File("chain"));
  std::filesystem::create_symlink("sub", dir.File("folder"));
  std::filesystem::create_symlink("nowhere", dir.File("dangling"));
  struct Case {
    std::string path;
    std::optional<std::string> resolved;
  };
  const Case cases[] = {
      {dir.File("sub/box"), dir.File("sub/box")},        // not a link: as spelled
      {dir.File("relative"), folder + "/sub/box"},       // a relative target, made absolute
      {dir.File("chain"), folder + "/sub/box"},          // a link to a link
      {dir.File("folder/box"), dir.File("folder/box")},  // a linked folder needs nothing
      {dir.File("dangling"), std::nullopt},
      {dir.File("missing"), std::nullopt},
  };
  for (const Case& c : cases) {
    Error error = Error::kOk;
    EXPECT_EQ(fs.ResolvedPath(c.path, &error), c.resolved) << c.path;
    EXPECT_EQ(error, c.resolved ? Error::kOk : Error::kNotFound) << c.path;
  }
#endif
}

TEST(FileSystemTest, OwnerAndGroup) {
#ifdef _WIN32
  GTEST_SKIP() << "owners are user and group ids on POSIX only";
#else
  TempDir dir;
  FileSystem& fs = RealFileSystem();
  WriteFile(dir.File("f"), "1");
  EXPECT_EQ(fs.Stat(dir.File("f"))->owner, static_cast<std::uint32_t>(geteuid()));
  EXPECT_EQ(fs.Stat(dir.File("f"))->group, static_cast<std::uint32_t>(getegid()));
  EXPECT_EQ(fs.SetOwner(dir.File("f"), geteuid(), getegid()), Error::kOk);  // its own: always allowed
  if (geteuid() == 0) {
    EXPECT_EQ(fs.SetOwner(dir.File("f"), 65534, 65534), Error::kOk);
    EXPECT_EQ(fs.Stat(dir.File("f"))->owner, 65534u);
    EXPECT_EQ(fs.Stat(dir.File("f"))->group, 65534u);
  } else {
    EXPECT_EQ(fs.SetOwner(dir.File("f"), 0, 0), Error::kPermission);
  }
  EXPECT_EQ(fs.SetOwner(dir.File("missing"), geteuid(), getegid()), Error::kNotFound);
#endif
}

TEST(PathTest, Helpers) {
  // `folder` is the text before the last separator (what a container's header records);
  // `opened` the folder that holds the file, where files beside it are made.
  struct Case {
    std::string path, last, folder, opened;
  } cases[] = {
#ifdef _WIN32
      {"C:\\Users\\u\\a.txt", "a.txt", "C:\\Users\\u", "C:\\Users\\u"},
      {"C:/Users/u/a.txt", "a.txt", "C:/Users/u", "C:/Users/u"},
      {"\\\\server\\share\\a.txt", "a.txt", "\\\\server\\share", "\\\\server\\share"},
      {"C:\\a.txt", "a.txt", "C:", "C:\\"},
      {"\\a.txt", "a.txt", "", "\\"},
      {"a.txt", "a.txt", "", ""},
      {"dir\\", "", "dir", "dir"},
      // GBK characters may end in the byte of "\\": 0x97 0x5C is one character.
      {"C:\\\x97\x5C\\\x97\x5C.txt", "\x97\x5C.txt", "C:\\\x97\x5C", "C:\\\x97\x5C"},
#else
      {"/home/u/a.txt", "a.txt", "/home/u", "/home/u"},
      {"a.txt", "a.txt", "", ""},
      {"/a.txt", "a.txt", "", "/"},
      {"dir/", "", "dir", "dir"},
      {"/\x97\x5C/\x97\x5C.txt", "\x97\x5C.txt", "/\x97\x5C", "/\x97\x5C"},
#endif
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LastComponent(c.path), c.last) << c.path;
    EXPECT_EQ(FolderPart(c.path), c.folder) << c.path;
    EXPECT_EQ(ContainingFolder(c.path), c.opened) << c.path;
  }
#ifdef _WIN32
  EXPECT_EQ(JoinPath("C:\\out", "a"), "C:\\out\\a");
  EXPECT_EQ(JoinPath("C:\\out\\", "a"), "C:\\out\\a");
  EXPECT_EQ(JoinPath("C:\\\x97\x5C", "a"), "C:\\\x97\x5C\\a") << "a trail byte is no separator";
#else
  EXPECT_EQ(JoinPath("/out", "a"), "/out/a");
  EXPECT_EQ(JoinPath("/out/", "a"), "/out/a");
#endif
  EXPECT_EQ(JoinPath("", "a"), "a");
  EXPECT_EQ(LastComponentAnySeparator("C:\\docs\\a.txt"), "a.txt");
  EXPECT_EQ(LastComponentAnySeparator("C:a.txt"), "a.txt");
  EXPECT_EQ(LastComponentAnySeparator("x/y\\z"), "z");
}

}  // namespace
}  // namespace tvx::platform
