// The in-memory file system behaves like the real one where the engine relies on it.
#include "platform/memory_file_system.h"

#include <gtest/gtest.h>

namespace tvx::platform {
namespace {

TEST(MemoryFileSystemTest, FilesFoldersAndRenames) {
  MemoryFileSystem fs;
  ScopedFileSystem scope(fs);
  EXPECT_FALSE(Fs().Create("/out/a"));  // no such folder yet
  ASSERT_EQ(Fs().CreateDirectory("/out"), Error::kOk);
  {
    auto file = Fs().Create("/out/a");
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->Write("hello", 5));
    ASSERT_TRUE(file->Seek(1, SeekFrom::kBegin));
    char c[2];
    EXPECT_EQ(file->Read(c, 2), 2);
    EXPECT_EQ(file->Size(), 5);
  }
  Error error = Error::kOk;
  EXPECT_FALSE(Fs().CreateNew("/out/a", &error));
  EXPECT_EQ(error, Error::kExists);
  EXPECT_EQ(Fs().Rename("/out/a", "/out/b"), Error::kOk);
  EXPECT_EQ(fs.GetFile("/out/b"), "hello");
  EXPECT_FALSE(fs.GetFile("/out/a"));
  EXPECT_TRUE(IsDirectory("/out"));
  EXPECT_FALSE(Fs().OpenForRead("/out", &error));
  EXPECT_EQ(error, Error::kIsDirectory);
  EXPECT_EQ(Fs().Remove("/out/b"), Error::kOk);
  EXPECT_TRUE(fs.FilePaths().empty());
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

}  // namespace
}  // namespace tvx::platform
