// A container in the top folder of a file system ("/"): the file that becomes it is made in that
// folder and the folder is synced, not the current folder, from which the rename may not reach.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/container_operations.h"
#include "engine/classic/encrypt.h"
#include "operations_fixture.h"
#include "platform/file_system_wrapper.h"
#include "platform/path.h"
#include "support/memory_file_system.h"

namespace tvx::testing {
namespace {

// Passes every call on and keeps the names of the files made and the folders synced.
class CreationRecordingFileSystem final : public platform::FileSystemWrapper {
 public:
  using FileSystemWrapper::FileSystemWrapper;
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer_size) override {
    made.push_back(path);
    return FileSystemWrapper::CreateNew(path, error, buffer_size);
  }
  std::unique_ptr<platform::File> Create(const std::string& path, platform::Error* error,
                                         std::size_t buffer_size) override {
    made.push_back(path);
    return FileSystemWrapper::Create(path, error, buffer_size);
  }
  platform::Error SyncDirectory(const std::string& folder) override {
    synced.push_back(folder);
    return FileSystemWrapper::SyncDirectory(folder);
  }
  std::vector<std::string> made, synced;
};

class TopFolderTest : public OperationsTest {};

TEST_F(TopFolderTest, AContainerThereIsMadeAndSyncedThere) {
  MemoryFileSystem memory;
  memory.SetFile("/a.txt", "five.");
  memory.SetFile("/b.txt", PatternBytes(5000));
  CreationRecordingFileSystem fs(memory);
  const std::string box = "/box.code";
  struct Step {
    const char* name;
    std::function<Result()> run;
    std::uint64_t entries;
  } steps[] = {
      {"encrypt", [&] { return EncryptFiles(Context(fs, NoProgress()), {{"/a.txt", 1}, {"/b.txt", 2}}, box,
                                            CompressionMode::kStore, kPassword); }, 2},
      {"encrypt over", [&] { return EncryptFiles(Context(fs, NoProgress()), {{"/b.txt", 3}, {"/a.txt", 4}}, box,
                                                 CompressionMode::kStore, kPassword); }, 2},
      {"delete", [&] { return DeleteEntries(Context(fs, NoProgress()), box, kPassword, {0}, nullptr); }, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.name);
    fs.made.clear();
    fs.synced.clear();
    ASSERT_EQ(step.run(), Result());
    ASSERT_FALSE(fs.made.empty());
    for (const std::string& path : fs.made) {
      EXPECT_EQ(platform::ContainingFolder(path), "/") << path;
    }
    ASSERT_FALSE(fs.synced.empty());
    for (const std::string& folder : fs.synced) EXPECT_EQ(folder, "/");
    // Nothing is left behind, anywhere.
    EXPECT_EQ(memory.FilePaths(), (std::vector<std::string>{"/a.txt", "/b.txt", box}));
    std::string why;
    const auto read = reference::Read(memory.GetFile(box).value_or(""), kPassword, &why);
    ASSERT_TRUE(read) << why;
    EXPECT_EQ(read->count, step.entries);
  }
}

}  // namespace
}  // namespace tvx::testing
