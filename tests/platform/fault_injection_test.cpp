// The fault-injecting file system fails exactly the planned call and passes the rest through.
#include "support/fault_injection.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tvx::testing {
namespace {

using platform::RealFileSystem;

// Creates a file, writes two pieces, closes it, renames it: 1 open, 2 writes, 1 close, 1 rename.
bool WriteAndRename(FileSystem& fs, const TempDir& dir) {
  auto file = fs.Create(dir.File("a"));
  if (!file) return false;
  bool ok = file->Write("abcd", 4) && file->Write("efgh", 4);
  ok = file->Close() && ok;
  return ok && fs.Rename(dir.File("a"), dir.File("b")) == Error::kOk;
}

TEST(FaultInjectionTest, CountsAndFailsEachOperationOnce) {
  TempDir dir;
  FaultInjectingFileSystem faulty(RealFileSystem());
  ASSERT_TRUE(WriteAndRename(faulty, dir));
  EXPECT_EQ(faulty.Count(), 5);
  EXPECT_EQ(faulty.Count(FileOp::kWrite), 2);
  EXPECT_EQ(ReadFile(dir.File("b")), "abcdefgh");

  for (std::int64_t n = 1; n <= 5; ++n) {
    faulty.FailNth(FileOp::kAny, n);
    EXPECT_FALSE(WriteAndRename(faulty, dir)) << n;
    EXPECT_TRUE(faulty.Fired()) << n;
  }
  faulty.FailNth(FileOp::kAny, 6);  // past the last call: nothing fails
  EXPECT_TRUE(WriteAndRename(faulty, dir));
  EXPECT_FALSE(faulty.Fired());
}

TEST(FaultInjectionTest, FailsTheNthOfOneKind) {
  TempDir dir;
  FaultInjectingFileSystem faulty(RealFileSystem());
  FileSystem& fs = faulty;
  faulty.FailNth(FileOp::kWrite, 2, Error::kNoSpace);
  auto file = fs.Create(dir.File("a"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Write("abcd", 4));
  EXPECT_FALSE(file->Write("efgh", 4));
  EXPECT_EQ(file->LastError(), Error::kNoSpace);  // the planned reason, not the real file's
  EXPECT_TRUE(file->Write("ijkl", 4));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadFile(dir.File("a")), "abcdefijkl");  // the failed write got half through

  faulty.FailNth(FileOp::kOpen, 1, Error::kPermission);
  Error error = Error::kOk;
  EXPECT_FALSE(fs.OpenForRead(dir.File("a"), &error));
  EXPECT_EQ(error, Error::kPermission);
  faulty.FailNth(FileOp::kRename, 1, Error::kReadOnly);
  EXPECT_EQ(fs.Rename(dir.File("a"), dir.File("b")), Error::kReadOnly);
  EXPECT_EQ(ReadFile(dir.File("a")), "abcdefijkl");
  // A lock opens the file, so it fails as an open; resolving a path is one of the other calls.
  faulty.FailNth(FileOp::kOpen, 1, Error::kIo);
  EXPECT_FALSE(fs.LockExclusive(dir.File("a"), &error));
  EXPECT_EQ(error, Error::kIo);
  EXPECT_TRUE(fs.LockExclusive(dir.File("a")));
  faulty.FailNth(FileOp::kOther, 1, Error::kIo);
  EXPECT_EQ(fs.ResolvedPath(dir.File("a"), &error), std::nullopt);
  EXPECT_EQ(error, Error::kIo);
  EXPECT_EQ(fs.ResolvedPath(dir.File("a")), dir.File("a"));
}

// The failed call is named by its kind and by the file it was made on (a rename by its target).
TEST(FaultInjectionTest, NamesTheCallItFailed) {
  TempDir dir;
  FaultInjectingFileSystem faulty(RealFileSystem());
  struct Case {
    std::int64_t n;
    FileOp kind;
    const char* file;
  } cases[] = {
      {1, FileOp::kOpen, "a"}, {2, FileOp::kWrite, "a"}, {4, FileOp::kClose, "a"}, {5, FileOp::kRename, "b"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.n);
    faulty.FailNth(FileOp::kAny, c.n);
    EXPECT_EQ(faulty.FiredPath(), "");
    EXPECT_FALSE(WriteAndRename(faulty, dir));
    EXPECT_EQ(faulty.FiredKind(), c.kind);
    EXPECT_EQ(faulty.FiredPath(), dir.File(c.file));
  }
  faulty.FailNth(FileOp::kAny, 0);  // a new plan forgets the last failure
  EXPECT_EQ(faulty.FiredKind(), FileOp::kAny);
  EXPECT_EQ(faulty.FiredPath(), "");
}

}  // namespace
}  // namespace tvx::testing
