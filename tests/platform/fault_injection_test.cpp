// The fault-injecting file system fails exactly the planned call and passes the rest through.
#include "platform/fault_injection.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace tvx::platform {
namespace {

using tvx::testing::ReadFile;
using tvx::testing::TempDir;

// Creates a file, writes two pieces, closes it, renames it: 1 open, 2 writes, 1 close, 1 rename.
bool WriteAndRename(const TempDir& dir) {
  auto file = Fs().Create(dir.File("a"));
  if (!file) return false;
  bool ok = file->Write("abcd", 4) && file->Write("efgh", 4);
  ok = file->Close() && ok;
  return ok && Fs().Rename(dir.File("a"), dir.File("b")) == Error::kOk;
}

TEST(FaultInjectionTest, CountsAndFailsEachOperationOnce) {
  TempDir dir;
  FaultInjectingFileSystem faulty(RealFileSystem());
  ScopedFileSystem scope(faulty);
  ASSERT_TRUE(WriteAndRename(dir));
  EXPECT_EQ(faulty.Count(), 5);
  EXPECT_EQ(faulty.Count(FileOp::kWrite), 2);
  EXPECT_EQ(ReadFile(dir.File("b")), "abcdefgh");

  for (std::int64_t n = 1; n <= 5; ++n) {
    faulty.FailNth(FileOp::kAny, n);
    EXPECT_FALSE(WriteAndRename(dir)) << n;
    EXPECT_TRUE(faulty.Fired()) << n;
  }
  faulty.FailNth(FileOp::kAny, 6);  // past the last call: nothing fails
  EXPECT_TRUE(WriteAndRename(dir));
  EXPECT_FALSE(faulty.Fired());
}

TEST(FaultInjectionTest, FailsTheNthOfOneKind) {
  TempDir dir;
  FaultInjectingFileSystem faulty(RealFileSystem());
  ScopedFileSystem scope(faulty);
  faulty.FailNth(FileOp::kWrite, 2);
  auto file = Fs().Create(dir.File("a"));
  ASSERT_TRUE(file);
  EXPECT_TRUE(file->Write("abcd", 4));
  EXPECT_FALSE(file->Write("efgh", 4));
  EXPECT_TRUE(file->Write("ijkl", 4));
  EXPECT_TRUE(file->Close());
  EXPECT_EQ(ReadFile(dir.File("a")), "abcdefijkl");  // the failed write got half through
}

}  // namespace
}  // namespace tvx::platform
