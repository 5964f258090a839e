// Adding files at the end of a sealed container: the new entries are listed and restored after the
// old ones, the old entries' bytes stay where they were, unchanged; a second append passes over
// the superseded directory and a delete drops it; and an append that fails at any write or sync
// leaves a container that gives out exactly what it held, to which a later append still adds.
#include <gtest/gtest.h>

#include <memory>

#include "engine/container.h"
#include "engine/container_operations.h"
#include "engine/sealed/encrypt.h"
#include "engine/sealed/format.h"
#include "engine/sealed/reader.h"
#include "operations_fixture.h"
#include "support/fault_injection.h"

namespace tvx::testing {
namespace {

namespace fs = std::filesystem;

class SealedAppendTest : public OperationsTest {
 protected:
  std::string Seal(const std::vector<std::string>& paths) {
    std::vector<EncryptSource> sources;
    for (const std::string& path : paths) sources.push_back({path, 0});
    const std::string out = PathOf("box.code");
    EXPECT_EQ(EncryptSealed(Context(), sources, out, kPassword, {false, {1, 8}}), Result());
    return out;
  }
  Result Add(platform::FileSystem& files, const std::string& container, const std::vector<std::string>& paths,
             AddedCounts* counts = nullptr) {
    std::vector<EncryptSource> sources;
    for (const std::string& path : paths) sources.push_back({path, 0});
    std::unique_ptr<Container> handle;
    const Result opened = OpenContainer(Context(files, NoProgress()), container, kPassword, &handle,
                                        {OpenOptions::Access::kChange});
    if (!opened.ok()) return opened;
    return handle->Add(sources, CompressionMode::kZip, counts);
  }
  std::map<std::string, std::string> Restored(const std::string& container) {
    fs::remove_all(dir.File("out"));
    fs::create_directories(dir.File("out"));
    EXPECT_EQ(DecryptContainer(Context(), container, PathOf("out"), kPassword, {}, nullptr), Result());
    return FilesBelow(dir.File("out"));
  }
  std::vector<std::string> Listed(const std::string& container) {
    std::vector<ListedEntry> listed;
    EXPECT_EQ(ListContainer(Context(), container, kPassword, &listed), Result());
    std::vector<std::string> names;
    for (const ListedEntry& entry : listed) names.push_back(entry.name.utf8());
    return names;
  }
};

TEST_F(SealedAppendTest, NewEntriesFollowTheOldOnesWhoseBytesStayAsTheyWere) {
  const std::string big = PatternBytes(3 * kSealedChunk + 11, 4);
  fs::create_directories(dir.File("d"));
  MakeFile("d/x.txt", "in a folder");
  const std::string container = Seal({MakeFile("a.txt", "first"), PathOf("d")});
  const std::string before = Contents(container);
  SealedReader reader;
  std::vector<SealedEntry> entries;
  ASSERT_EQ(reader.Open(platform::RealFileSystem(), container, kPassword), Result());
  ASSERT_EQ(reader.ReadDirectory(&entries), Result());
  const auto oldEnd = static_cast<std::size_t>(entries.back().end());

  AddedCounts counts;
  fs::create_directories(dir.File("more"));
  ASSERT_EQ(Add(platform::RealFileSystem(), container,
                {MakeFile("more/b.bin", big), MakeFile("more/a.txt", std::string(5000, 'z'))}, &counts),
            Result());
  EXPECT_EQ(counts.added, 2);
  const std::string after = Contents(container);
  // Every old entry's byte is where it was; only the prelude's directory offset changed.
  EXPECT_EQ(after.substr(kSealedPreludeSize, oldEnd - kSealedPreludeSize),
            before.substr(kSealedPreludeSize, oldEnd - kSealedPreludeSize));
  EXPECT_EQ(after.substr(0, 84), before.substr(0, 84));
  EXPECT_EQ(Listed(container), (std::vector<std::string>{"a.txt", "d", "d/x.txt", "b.bin", "a (1).txt"}));
  const std::map<std::string, std::string> all{
      {"a.txt", "first"}, {"d/x.txt", "in a folder"}, {"b.bin", big}, {"a (1).txt", std::string(5000, 'z')}};
  EXPECT_TRUE(Restored(container) == all);

  // A second append walks over the first one's superseded directory; a delete drops it.
  ASSERT_EQ(Add(platform::RealFileSystem(), container, {MakeFile("c.txt", "third")}), Result());
  std::map<std::string, std::string> three = all;
  three["c.txt"] = "third";
  EXPECT_TRUE(Restored(container) == three);
  // Laid end to end: the entries, then their directory, no other frame between.
  auto compact = [&] {
    SealedReader now;
    std::vector<SealedEntry> walked;
    EXPECT_EQ(now.Open(platform::RealFileSystem(), container, kPassword), Result());
    EXPECT_EQ(now.ReadDirectory(&walked), Result());
    std::int64_t end = static_cast<std::int64_t>(kSealedPreludeSize);
    for (const SealedEntry& entry : walked) {
      if (entry.offset != end) return false;
      end = entry.end();
    }
    return Contents(container).size() == static_cast<std::size_t>(end) + DirectoryFrameSize(walked.size());
  };
  EXPECT_FALSE(compact());
  ASSERT_EQ(DeleteEntries(Context(), container, kPassword, {0}, nullptr), Result());
  three.erase("a.txt");
  EXPECT_TRUE(Restored(container) == three);
  EXPECT_TRUE(compact());

  // Only a handle opened for a change adds.
  std::unique_ptr<Container> reading;
  ASSERT_EQ(OpenContainer(Context(), container, kPassword, &reading), Result());
  EXPECT_EQ(reading->Add({{PathOf("c.txt"), 0}}, CompressionMode::kStore, nullptr).kind(), ResultKind::kInUse);
}

TEST_F(SealedAppendTest, AnAppendThatFailsAnywhereLeavesTheContainerAsItWas) {
  const std::string container = Seal({MakeFile("a.txt", "first")});
  const std::string big = PatternBytes(40 * kSealedChunk, 6);
  const std::string source = MakeFile("b.bin", big);
  const std::string good = Contents(container);
  FaultInjectingFileSystem files(platform::RealFileSystem());
  files.FailNth(FileOp::kAny, 0);
  ASSERT_EQ(Add(files, container, {source}), Result());
  const std::int64_t calls = files.Count();
  ASSERT_GT(calls, 5);
  for (std::int64_t n = 1; n <= calls; ++n) {
    SCOPED_TRACE(n);
    WriteFile(container, good + "left by an earlier failure");
    files.FailNth(FileOp::kAny, n);
    AddedCounts counts;
    // A source that cannot be opened is left out, as encrypting leaves it out; a failed call the
    // append does not depend on (after its last sync) leaves it whole.
    const bool added = Add(files, container, {source}, &counts).ok() && counts.added == 1;
    const std::map<std::string, std::string> expected =
        added ? std::map<std::string, std::string>{{"a.txt", "first"}, {"b.bin", big}}
              : std::map<std::string, std::string>{{"a.txt", "first"}};
    EXPECT_TRUE(Restored(container) == expected) << (added ? "added" : "not added");
  }
  // After a failure, a clean append still adds.
  WriteFile(container, good + "left by an earlier failure, longer than anything the append writes" + big + big);
  ASSERT_EQ(Add(platform::RealFileSystem(), container, {source}), Result());
  EXPECT_TRUE(Restored(container) == (std::map<std::string, std::string>{{"a.txt", "first"}, {"b.bin", big}}));
}

}  // namespace
}  // namespace tvx::testing
