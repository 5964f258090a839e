#include <gtest/gtest.h>

#include <functional>

#include "engine/decrypt_container.h"
#include "engine/delete_entries.h"
#include "engine/notification.h"
#include "platform/fault_injection.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

class DeleteTest : public OperationsTest {
 protected:
  // Three entries of 5000, 100 and 7000 bytes.
  std::string MakeThree() {
    return Encrypt({MakeFile("a.txt", PatternBytes(5000, 1)), MakeFile("b.txt", PatternBytes(100, 2)),
                    MakeFile("c.txt", PatternBytes(7000, 3))});
  }
  // The bytes of entry k (record and data, still encrypted).
  static std::string EntryBytes(const std::string& container, const reference::Container& parsed, std::size_t k) {
    std::size_t pos = 316;
    for (std::size_t i = 0; i < k; ++i) pos += 592 + parsed.entries[i].storedSize;
    return container.substr(pos, 592 + parsed.entries[k].storedSize);
  }
};

TEST_F(DeleteTest, RemovesTheSelectedEntryAndKeepsTheOthersByteForByte) {
  std::string box = MakeThree();
  const std::string before = Contents(box);
  const auto old = ReadBack(box);

  EXPECT_EQ(DeleteEntries(box, kPassword, {1}, &target), 2);
  const std::string after = Contents(box);
  const auto shrunk = ReadBack(box);
  EXPECT_EQ(shrunk.count, 2u);
  EXPECT_EQ(after.substr(0, 12), before.substr(0, 12));
  EXPECT_EQ(shrunk.folderField, old.folderField);
  EXPECT_EQ(shrunk.headerTail, old.headerTail);
  EXPECT_EQ(EntryBytes(after, shrunk, 0), EntryBytes(before, old, 0));
  EXPECT_EQ(EntryBytes(after, shrunk, 1), EntryBytes(before, old, 2));
  EXPECT_FALSE(FileExists(box + ".new"));

  auto log = target.log();
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 2], N(JN_PROGRESS, 100));
  EXPECT_EQ(log.back(), N(JN_DELETED, 1));
  for (const auto& n : log) {
    if (n.code == JN_PROGRESS) {
      EXPECT_LE(n.value, 100);
    }
  }

  std::filesystem::create_directory(dir.path() / "out");
  EXPECT_EQ(DecryptContainer(box, PathOf("out"), kPassword, {}, nullptr), 2);
  EXPECT_EQ(Contents(PathOf("out/a.txt")), PatternBytes(5000, 1));
  EXPECT_EQ(Contents(PathOf("out/c.txt")), PatternBytes(7000, 3));
}

TEST_F(DeleteTest, DeletingEveryEntryLeavesAnEmptyContainer) {
  std::string box = MakeThree();
  EXPECT_EQ(DeleteEntries(box, kPassword, {2, 0, 1, 1}, &target), 0);
  EXPECT_EQ(Contents(box).size(), 316u);
  EXPECT_EQ(ReadBack(box).count, 0u);
  EXPECT_EQ(target.log().back(), N(JN_DELETED, 3));
}

TEST_F(DeleteTest, AnEmptySelectionDoesNothing) {
  std::string box = MakeThree();
  const std::string before = Contents(box);
  EXPECT_EQ(DeleteEntries(box, kPassword, {}, &target), 0);
  EXPECT_TRUE(target.log().empty());
  EXPECT_EQ(Contents(box), before);
}

TEST_F(DeleteTest, ALongerLeftoverNewFileLeavesNoExtraBytes) {
  std::string box = MakeThree();
  WriteFile(Utf8(box) + ".new", std::string(100000, 'x'));
  EXPECT_EQ(DeleteEntries(box, kPassword, {0}, &target), 2);
  EXPECT_EQ(ReadBack(box).count, 2u);
  EXPECT_FALSE(FileExists(box + ".new"));
}

// Every failure leaves the container exactly as it was and no ".new" file behind.
TEST_F(DeleteTest, FailuresLeaveTheContainerUntouched) {
  struct Case {
    const char* what;
    const char* password;
    std::int32_t result;
    std::int32_t code;
    std::vector<std::int32_t> selection;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"wrong password", "nope", -3, JN_WRONG_PASSWORD, {1}, nullptr},
      {"older format", kPassword, -2, JN_DELETE_FAILED, {1}, [](std::string& b) { b.replace(5, 5, "84352"); }},
      {"not a container", kPassword, -1, JN_DELETE_FAILED, {1}, [](std::string& b) { b[0] = 'X'; }},
      {"kept entry cut off", kPassword, -1, JN_DELETE_FAILED, {1}, [](std::string& b) { b.resize(b.size() - 17); }},
      {"position that does not exist", kPassword, -1, JN_DELETE_FAILED, {1, 3}, nullptr},
      {"negative position", kPassword, -1, JN_DELETE_FAILED, {-1}, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string box = MakeThree();
    if (c.damage) {
      std::string bytes = Contents(box);
      c.damage(bytes);
      WriteFile(Utf8(box), bytes);
    }
    const std::string before = Contents(box);
    RecordingTarget seen;
    EXPECT_EQ(DeleteEntries(box, c.password, c.selection, &seen), c.result);
    // Progress may come first when the damage lies behind copied entries.
    auto codes = seen.codes();
    ASSERT_FALSE(codes.empty());
    EXPECT_EQ(codes.back(), c.code);
    EXPECT_EQ(std::count(codes.begin(), codes.end(), JN_DELETED), 0);
    EXPECT_EQ(Contents(box), before);
    EXPECT_FALSE(FileExists(box + ".new"));
  }
}

TEST_F(DeleteTest, ACountLargerThanTheFileIsDamage) {
  reference::Entry e;
  e.name = "a";
  e.data = "abc";
  e.sourceSize = e.dataSize = 3;
  e.storedSize = 16;
  reference::WriteOptions liar;
  liar.count = 2147483647;
  std::string box = MakeFile("liar.code", reference::Write(kPassword, {e}, liar));
  EXPECT_EQ(DeleteEntries(box, kPassword, {0}, &target), -1);
  EXPECT_EQ(target.log(), (std::vector<Notification>{N(JN_DELETE_FAILED)}));
  EXPECT_FALSE(FileExists(box + ".new"));
}

// Whichever single file operation fails, the container is either exactly the old one (and the
// failure is posted) or exactly the new one (and the deletion is posted); never anything between,
// and no ".new" file is left.
TEST_F(DeleteTest, AnyFailedFileOperationLeavesTheOldOrTheWholeNewContainer) {
  std::string box = MakeThree();
  const std::string before = Contents(box);
  platform::FaultInjectingFileSystem fs(platform::RealFileSystem());
  platform::ScopedFileSystem scoped(fs);
  ASSERT_EQ(DeleteEntries(box, kPassword, {1}, nullptr), 2);
  const std::string after = Contents(box);
  const std::int64_t operations = fs.Count();
  ASSERT_GE(fs.Count(platform::FileOp::kWrite), 5);

  std::size_t failures = 0;
  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    WriteFile(Utf8(box), before);
    fs.FailNth(platform::FileOp::kAny, n);
    RecordingTarget seen;
    std::int32_t result = DeleteEntries(box, kPassword, {1}, &seen);
    EXPECT_TRUE(fs.Fired());
    if (result == -1) {
      ++failures;
      EXPECT_EQ(seen.codes().back(), JN_DELETE_FAILED);
      EXPECT_EQ(Contents(box), before);
    } else {
      EXPECT_EQ(result, 2);
      EXPECT_EQ(seen.log().back(), N(JN_DELETED, 1));
      EXPECT_EQ(Contents(box), after);
    }
    EXPECT_FALSE(FileExists(box + ".new"));
  }
  // Opens, reads, writes, the sync, the close of the new file and the rename all fail the deletion.
  EXPECT_GE(failures, static_cast<std::size_t>(operations - 3));
}

}  // namespace
}  // namespace tvx::testing
