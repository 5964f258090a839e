// The operations that replace an existing container, delete and encrypt over it, alike: one
// writer at a time.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>

#include "engine/delete_entries.h"
#include "engine/encrypt_files.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using enum ResultKind;

std::set<std::string> FilesIn(const std::filesystem::path& folder) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
  return names;
}

class ReplacingTest : public OperationsTest {
 protected:
  struct Operation {
    const char* name;
    // Replaces the container at `path`; the new one has `entries` entries.
    std::function<Result(const OperationContext&, const std::string& path)> run;
    std::uint64_t entries;
  };

  void SetUp() override {
    sources_ = {MakeFile("a.txt", PatternBytes(5000, 1)), MakeFile("b.txt", PatternBytes(100, 2)),
                MakeFile("c.txt", PatternBytes(7000, 3))};
    const std::string replacement = MakeFile("new.txt", "the new container's only file");
    operations_ = {
        {"delete", [](const OperationContext& c, const std::string& path) {
           return DeleteEntries(c, path, kPassword, {1}, nullptr);
         }, 2},
        {"encrypt over", [replacement](const OperationContext& c, const std::string& path) {
           return EncryptFiles(c, {{replacement, 0}}, path, CompressionMode::kStore, kPassword);
         }, 1},
    };
  }

  // A container of the three sources at `name` (a path inside the test's folder).
  std::string MakeContainer(const std::string& name = "box.code") {
    return Encrypt(sources_, CompressionMode::kStore, name);
  }

  std::vector<std::string> sources_;
  std::vector<Operation> operations_;
};

// While another writer holds the container's lock (the desktop program, another tvx), the
// operation fails at once: the container keeps every byte and no file is made beside it. Once
// the lock is released it goes through.
TEST_F(ReplacingTest, WhileAnotherWriterHoldsTheLockTheContainerIsNotTouched) {
  for (const Operation& op : operations_) {
    SCOPED_TRACE(op.name);
    const std::string box = MakeContainer();
    const std::string before = Contents(box);
    const std::set<std::string> files = FilesIn(dir.path());
    {
      platform::Error error = platform::Error::kOk;
      const auto held = platform::RealFileSystem().LockExclusive(box, &error);
      ASSERT_TRUE(held) << platform::ErrorText(error);
      EXPECT_EQ(op.run(Context(), box), Result::Failure(kInUse, box, platform::Error::kInUse));
      EXPECT_EQ(Contents(box), before);
      EXPECT_EQ(FilesIn(dir.path()), files);
    }
    EXPECT_EQ(op.run(Context(), box), Result());
    EXPECT_EQ(ReadBack(box).count, op.entries);
    EXPECT_EQ(FilesIn(dir.path()), files);
  }
}

}  // namespace
}  // namespace tvx::testing
