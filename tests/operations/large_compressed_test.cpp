// A compressed entry over 4 GiB, round trip: the source is a sparse file (its data holes), and the
// restored file is counted and checked as it is written instead of being stored, so the test
// needs no gigabytes of disk. Its own executable, labelled "large": it deflates and inflates
// 4 GiB, which takes a while.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>
#include <filesystem>

#include "engine/container_operations.h"
#include "platform/file_system_wrapper.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

constexpr std::int64_t kSize = 4097ll << 20;  // more than 4 GiB, as in the report of the fault

// Files created in `folder` keep none of their data: the bytes are counted and checked to be zero.
class CountingOutputs final : public platform::FileSystemWrapper {
 public:
  explicit CountingOutputs(std::string folder)
      : FileSystemWrapper(platform::RealFileSystem()), folder_(std::move(folder) + "/") {}
  std::unique_ptr<platform::File> CreateNew(const std::string& path, platform::Error* error,
                                            std::size_t buffer) override {
    auto file = target().CreateNew(path, error, buffer);
    if (!file || !path.starts_with(folder_)) return file;
    return std::make_unique<Counting>(std::move(file), *this);
  }
  std::int64_t bytes = 0;
  bool allZero = true;

 private:
  class Counting final : public platform::FileWrapper {
   public:
    Counting(std::unique_ptr<platform::File> file, CountingOutputs& owner) : FileWrapper(std::move(file)), owner_(owner) {}
    bool Write(const void* buffer, std::size_t size) override {
      static const std::vector<char> kZeros(1 << 16);
      const auto* bytes = static_cast<const char*>(buffer);
      for (std::size_t at = 0; at < size && owner_.allZero; at += kZeros.size()) {
        owner_.allZero = std::memcmp(bytes + at, kZeros.data(), std::min(kZeros.size(), size - at)) == 0;
      }
      owner_.bytes += static_cast<std::int64_t>(size);
      return true;
    }

   private:
    CountingOutputs& owner_;
  };
  std::string folder_;
};

using LargeCompressedTest = OperationsTest;

TEST_F(LargeCompressedTest, AnEntryOverFourGibibytesRestoresWhole) {
  const std::string source = PathOf("z.bin");
  std::filesystem::resize_file(Utf8(MakeFile("z.bin", "")), static_cast<std::uintmax_t>(kSize));
  const std::string box = Encrypt({source}, CompressionMode::kZip);
  const reference::Container c = ReadBack(box);
  ASSERT_EQ(c.entries.size(), 1u);
  EXPECT_EQ(c.entries[0].kind, 1);
  EXPECT_EQ(c.entries[0].sourceSize, static_cast<std::uint64_t>(kSize));
#ifndef _WIN32
  // Its ZIP64 archive, the classic layer taken off by the independent reader, tests whole in unzip.
  WriteFile(dir.File("entry.zip"), c.entries[0].data);
  EXPECT_EQ(std::system(("unzip -tq " + dir.File("entry.zip") + " >/dev/null").c_str()), 0);
#endif

  std::filesystem::create_directory(dir.path() / "out");
  CountingOutputs fs(PathOf("out"));
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(fs, NoProgress()), box, PathOf("out"), kPassword, {}, &report), Result());
  EXPECT_EQ(report.written, 1);
  EXPECT_TRUE(report.notWritten.empty());
  EXPECT_EQ(fs.bytes, kSize);
  EXPECT_TRUE(fs.allZero);
  EXPECT_TRUE(FileExists(PathOf("out/z.bin")));
}

}  // namespace
}  // namespace tvx::testing
