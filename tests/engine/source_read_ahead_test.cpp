// Small sources read ahead of their packing: what a reader thread hands over is the file's bytes
// and what its opening found, in order, and anything it cannot read whole (a missing file, a
// folder, a FIFO, a large file, a file system without the call) is left to the packing to open.
#include "engine/source_read_ahead.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include <filesystem>
#include <string>
#include <vector>

#include "platform/processors.h"
#include "support/memory_file_system.h"
#include "support/temp_dir.h"

namespace tvx::testing {
namespace {

std::string ReadAll(platform::File& file) {
  std::string bytes(static_cast<std::size_t>(file.Size()), '\0');
  EXPECT_EQ(file.Read(bytes.data(), bytes.size()), static_cast<std::int64_t>(bytes.size()));
  return bytes;
}

TEST(SourceReadAheadTest, SmallFilesComeReadInOrderAndTheRestIsLeftToThePacking) {
  if (!platform::RealFileSystem().LooksFromManyThreads()) GTEST_SKIP() << "nothing is read ahead on this system";
  if (platform::UsableProcessors() < 2) GTEST_SKIP() << "one processor: nothing is read ahead";
  TempDir dir;
  const std::filesystem::path root = dir.path();
  std::filesystem::create_directory(root / "folder");
#ifndef _WIN32
  ASSERT_EQ(mkfifo((root / "fifo").c_str(), 0600), 0);
#endif
  WriteFile((root / "large").string(), PatternBytes(SourceReadAhead::kSmall + 1));
  // Far more small files than the window holds, so that every slot is used again and again.
  std::vector<std::string> paths;
  std::vector<std::string> expected;  // empty: left to the packing
  for (int i = 0; i < 200; ++i) {
    std::string path;
    std::string bytes;
    switch (i % 25) {
      case 3: path = (root / "missing").string(); break;
      case 7: path = (root / "folder").string(); break;
      case 11: path = (root / "fifo").string(); break;
      case 19: path = (root / "large").string(); break;
      default:
        path = (root / (std::to_string(i) + ".src")).string();
        bytes = PatternBytes(i % 5 == 0 ? SourceReadAhead::kSmall : static_cast<std::size_t>(i * 97) % SourceReadAhead::kSmall);
        WriteFile(path, bytes);
    }
    paths.push_back(path);
    expected.push_back(i % 25 == 3 || i % 25 == 7 || i % 25 == 11 || i % 25 == 19 ? std::string() : bytes);
  }
  platform::FileSystem& fs = platform::RealFileSystem();
  std::vector<const std::string*> named;
  for (const std::string& path : paths) named.push_back(&path);
  SourceReadAhead ahead(fs, named);
  for (std::size_t i = 0; i < paths.size(); ++i) {
    SCOPED_TRACE(paths[i]);
    std::unique_ptr<platform::File> file = ahead.Take(i);
    const bool leftOut = i % 25 == 3 || i % 25 == 7 || i % 25 == 11 || i % 25 == 19;
    ASSERT_EQ(file == nullptr, leftOut);
    if (leftOut) continue;
    EXPECT_EQ(ReadAll(*file), expected[i]);
    const std::optional<platform::FileInfo> info = file->Info();
    const std::optional<platform::FileInfo> looked = fs.Stat(paths[i]);
    ASSERT_TRUE(info && looked);
    EXPECT_EQ(info->size, static_cast<std::int64_t>(expected[i].size()));
    EXPECT_EQ(info->inode, looked->inode);
    EXPECT_EQ(info->modification_time, looked->modification_time);
  }
}

TEST(SourceReadAheadTest, NothingIsReadAheadWhereTheFileSystemCannotOrThePackingStopsEarly) {
  MemoryFileSystem memory;
  memory.SetFile("/a", "aaa");
  memory.SetFile("/b", "bbb");
  const std::string a = "/a", b = "/b";
  SourceReadAhead none(memory, {&a, &b});
  EXPECT_EQ(none.Take(0), nullptr);
  EXPECT_EQ(none.Take(1), nullptr);

  // A packing that fails after its first file leaves the rest unread: the threads stop and go.
  TempDir dir;
  std::vector<std::string> paths;
  for (int i = 0; i < 100; ++i) {
    paths.push_back((dir.path() / (std::to_string(i) + ".src")).string());
    WriteFile(paths.back(), PatternBytes(100));
  }
  std::vector<const std::string*> named;
  for (const std::string& path : paths) named.push_back(&path);
  SourceReadAhead ahead(platform::RealFileSystem(), named);
  std::unique_ptr<platform::File> first = ahead.Take(0);
  if (platform::UsableProcessors() > 1 && platform::RealFileSystem().LooksFromManyThreads()) {
    EXPECT_NE(first, nullptr);
  }
}

}  // namespace
}  // namespace tvx::testing
