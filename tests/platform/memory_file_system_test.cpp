// The in-memory file system behaves like the real one where the engine relies on it.
#include "support/memory_file_system.h"

#include <gtest/gtest.h>

namespace tvx::testing {
namespace {

using platform::Error;
using platform::FileSystem;
using platform::SeekFrom;

TEST(MemoryFileSystemTest, FilesFoldersAndRenames) {
  MemoryFileSystem memory;
  FileSystem& fs = memory;  // through the interface the engine uses
  EXPECT_FALSE(fs.Create("/out/a"));  // no such folder yet
  ASSERT_EQ(fs.CreateDirectory("/out"), Error::kOk);
  {
    auto file = fs.Create("/out/a");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("hello", 5));
    ASSERT_TRUE(file->Seek(1, SeekFrom::kBegin));
    char c[2];
    EXPECT_EQ(file->Read(c, 2), 2);
    EXPECT_EQ(file->Size(), 5);
  }
  Error error = Error::kOk;
  EXPECT_FALSE(fs.CreateNew("/out/a", &error));
  EXPECT_EQ(error, Error::kExists);
  EXPECT_EQ(fs.Rename("/out/a", "/out/b"), Error::kOk);
  EXPECT_EQ(memory.GetFile("/out/b"), "hello");
  EXPECT_FALSE(memory.GetFile("/out/a"));
  EXPECT_TRUE(platform::IsDirectory(fs, "/out"));
  EXPECT_FALSE(fs.OpenForRead("/out", &error));
  EXPECT_EQ(error, Error::kIsDirectory);
  EXPECT_EQ(fs.Remove("/out/b"), Error::kOk);
  EXPECT_TRUE(memory.FilePaths().empty());
}

TEST(MemoryFileSystemTest, ReadOnlyAndBoundedWrites) {
  MemoryFileSystem fs;
  fs.SetFile("/c", "data");
  auto file = fs.OpenForRead("/c", nullptr, 0);
  ASSERT_TRUE(file);
  EXPECT_FALSE(file->Write("x", 1));
  auto out = fs.Create("/big", nullptr, 0);
  ASSERT_TRUE(out->Seek(std::int64_t{1} << 40, SeekFrom::kBegin));
  EXPECT_FALSE(out->Write("x", 1));  // like a full disk, not an allocation of a terabyte
}

// Locks as the real file system's: per file, not per name, released with the lock object.
TEST(MemoryFileSystemTest, LocksAndResolvedPaths) {
  MemoryFileSystem memory;
  FileSystem& fs = memory;
  memory.SetFile("/box", "box");
  memory.SetFile("/new", "new");
  Error error = Error::kOk;
  auto held = fs.LockExclusive("/box", &error);
  ASSERT_TRUE(held);
  EXPECT_FALSE(fs.LockExclusive("/box", &error));
  EXPECT_EQ(error, Error::kInUse);
  ASSERT_EQ(fs.Rename("/new", "/box"), Error::kOk);
  auto next = fs.LockExclusive("/box", &error);
  EXPECT_TRUE(next) << "the lock stayed with the replaced file";
  next.reset();
  held.reset();
  EXPECT_TRUE(fs.LockExclusive("/box"));
  EXPECT_FALSE(fs.LockExclusive("/missing", &error));
  EXPECT_EQ(error, Error::kNotFound);

  EXPECT_EQ(fs.ResolvedPath("/box"), "/box");
  EXPECT_EQ(fs.ResolvedPath("/missing", &error), std::nullopt);
  EXPECT_EQ(error, Error::kNotFound);
}

}  // namespace
}  // namespace tvx::testing
