#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <functional>

#include "engine/container_operations.h"
#include "support/fault_injection.h"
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
  Result Delete(const std::string& box, const std::vector<std::int32_t>& selection,
                const std::string& password = kPassword) {
    return Delete(Context(), box, selection, password);
  }
  Result Delete(const OperationContext& context, const std::string& box, const std::vector<std::int32_t>& selection,
                const std::string& password = kPassword) {
    counts = {-1, -1};
    return DeleteEntries(context, box, password, selection, &counts);
  }
  // The bytes of entry k (record and data, still encrypted).
  static std::string EntryBytes(const std::string& container, const reference::Container& parsed, std::size_t k) {
    std::size_t pos = 316;
    for (std::size_t i = 0; i < k; ++i) pos += 592 + parsed.entries[i].storedSize;
    return container.substr(pos, 592 + parsed.entries[k].storedSize);
  }

  DeletedCounts counts;
};

using enum ResultKind;

TEST_F(DeleteTest, RemovesTheSelectedEntryAndKeepsTheOthersByteForByte) {
  std::string box = MakeThree();
  const std::string before = Contents(box);
  const auto old = ReadBack(box);

  EXPECT_EQ(Delete(box, {1}), Result());
  EXPECT_EQ(counts, (DeletedCounts{1, 2}));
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
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log.back(), N(kPercent, 100));
  for (const auto& n : log) {
    if (n.kind == kPercent) {
      EXPECT_LE(n.value, 100);
    }
  }

  std::filesystem::create_directory(dir.path() / "out");
  DecryptReport report;
  EXPECT_EQ(DecryptContainer(Context(), box, PathOf("out"), kPassword, {}, &report), Result());
  EXPECT_EQ(report.written, 2);
  EXPECT_EQ(Contents(PathOf("out/a.txt")), PatternBytes(5000, 1));
  EXPECT_EQ(Contents(PathOf("out/c.txt")), PatternBytes(7000, 3));
}

TEST_F(DeleteTest, DeletingEveryEntryLeavesAnEmptyContainer) {
  std::string box = MakeThree();
  EXPECT_EQ(Delete(box, {2, 0, 1, 1}), Result());
  EXPECT_EQ(counts, (DeletedCounts{3, 0}));
  EXPECT_EQ(Contents(box).size(), 316u);
  EXPECT_EQ(ReadBack(box).count, 0u);
}

TEST_F(DeleteTest, AnEmptySelectionDoesNothing) {
  std::string box = MakeThree();
  const std::string before = Contents(box);
  EXPECT_EQ(Delete(box, {}), Result());
  EXPECT_EQ(counts, (DeletedCounts{-1, -1})) << "no counts for nothing done";
  EXPECT_TRUE(target.log().empty());
  EXPECT_EQ(Contents(box), before);
}

TEST_F(DeleteTest, ALongerLeftoverNewFileLeavesNoExtraBytes) {
  std::string box = MakeThree();
  WriteFile(Utf8(box) + ".new", std::string(100000, 'x'));
  EXPECT_EQ(Delete(box, {0}), Result());
  EXPECT_EQ(ReadBack(box).count, 2u);
  EXPECT_FALSE(FileExists(box + ".new"));
}

// A ".new" left by a killed run is replaced by the next delete, which holds the container's lock;
// a delete that finds the lock taken leaves it alone, as it is then the holder's own.
TEST_F(DeleteTest, ALeftoverNewFileIsReplacedOnlyUnderTheLock) {
  std::string box = MakeThree();
  const std::string before = Contents(box);
  const auto old = ReadBack(box);
  const std::string junk = PatternBytes(100000, 9);
  WriteFile(Utf8(box) + ".new", junk);
  {
    const auto held = platform::RealFileSystem().LockExclusive(box);
    ASSERT_TRUE(held);
    EXPECT_EQ(Delete(box, {1}), Result::Failure(kInUse, box, platform::Error::kInUse));
    EXPECT_TRUE(target.log().empty());
    EXPECT_EQ(Contents(box + ".new"), junk);
    EXPECT_EQ(Contents(box), before);
  }
  EXPECT_EQ(Delete(box, {1}), Result());
  EXPECT_EQ(counts, (DeletedCounts{1, 2}));
  const std::string after = Contents(box);
  const auto shrunk = ReadBack(box);
  ASSERT_EQ(shrunk.count, 2u);
  EXPECT_EQ(EntryBytes(after, shrunk, 0), EntryBytes(before, old, 0));
  EXPECT_EQ(EntryBytes(after, shrunk, 1), EntryBytes(before, old, 2));
  EXPECT_EQ(after.size(), 316 + EntryBytes(after, shrunk, 0).size() + EntryBytes(after, shrunk, 1).size());
  EXPECT_FALSE(FileExists(box + ".new"));
}

// Something at the ".new" name that a killed run cannot have left (a symbolic link, dangling or
// not, a hard link to another file, a FIFO) is named and left alone: the delete writes nothing
// through it, and the container stays the file it was.
TEST_F(DeleteTest, ALinkOrFifoAtTheNewNameIsReportedAndLeftAlone) {
#ifdef _WIN32
  GTEST_SKIP() << "symbolic links and FIFOs are POSIX facilities";
#else
  const std::string victim = dir.File("victim");
  struct Case {
    const char* what;
    std::function<void(const std::string&)> plant;
    platform::Error why;
  } cases[] = {
      {"symbolic link", [&](const std::string& at) { std::filesystem::create_symlink(victim, at); }, platform::Error::kLink},
      {"dangling link", [&](const std::string& at) { std::filesystem::create_symlink(dir.File("nowhere"), at); },
       platform::Error::kLink},
      {"hard link", [&](const std::string& at) { std::filesystem::create_hard_link(victim, at); }, platform::Error::kLink},
      {"FIFO", [&](const std::string& at) { ASSERT_EQ(mkfifo(at.c_str(), 0600), 0); }, platform::Error::kNotRegular},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WriteFile(victim, "victim");
    const std::string box = MakeThree();
    const std::string before = Contents(box);
    const std::string newName = Utf8(box) + ".new";
    c.plant(newName);
    const Result result = Delete(box, {1});
    EXPECT_EQ(result.kind(), kCannotCreate);
    EXPECT_EQ(result.path(), box + ".new");
    EXPECT_EQ(result.reason(), c.why);
    EXPECT_EQ(Contents(box), before);
    EXPECT_FALSE(std::filesystem::is_symlink(Utf8(box)));
    EXPECT_EQ(ReadFile(victim), "victim");
    EXPECT_FALSE(std::filesystem::exists(dir.File("nowhere")));
    std::filesystem::remove(newName);
  }
#endif
}

// Every failure leaves the container exactly as it was and no ".new" file behind.
TEST_F(DeleteTest, FailuresLeaveTheContainerUntouched) {
  struct Case {
    const char* what;
    const char* password;
    ResultKind result;
    std::vector<std::int32_t> selection;
    std::function<void(std::string&)> damage;
  };
  const std::vector<Case> cases = {
      {"wrong password", "nope", kWrongPassword, {1}, nullptr},
      {"legacy format", kPassword, kLegacyFormat, {1}, [](std::string& b) { b.replace(5, 5, "84352"); }},
      {"not a container", kPassword, kNotContainer, {1}, [](std::string& b) { b[0] = 'X'; }},
      {"kept entry cut off", kPassword, kDamaged, {1}, [](std::string& b) { b.resize(b.size() - 17); }},
      {"position that does not exist", kPassword, kNoSuchEntry, {1, 3}, nullptr},
      {"negative position", kPassword, kNoSuchEntry, {-1}, nullptr},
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
    EXPECT_EQ(Delete(box, c.selection, c.password), Result::Failure(c.result, box));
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
  EXPECT_EQ(Delete(box, {0}), Result::Failure(kDamaged, box));
  EXPECT_TRUE(target.log().empty());
  EXPECT_FALSE(FileExists(box + ".new"));
}

// Whichever single file operation fails, the container is either exactly the old one (and the
// result is a failure) or exactly the new one (and the result is a success); never anything
// between, and no ".new" file is left.
TEST_F(DeleteTest, AnyFailedFileOperationLeavesTheOldOrTheWholeNewContainer) {
  std::string box = MakeThree();
  const std::string before = Contents(box);
  FaultInjectingFileSystem fs(platform::RealFileSystem());
  ASSERT_EQ(Delete(Context(fs, NoProgress()), box, {1}), Result());
  const std::string after = Contents(box);
  const std::int64_t operations = fs.Count();
  ASSERT_GE(fs.Count(FileOp::kWrite), 5);

  std::size_t failures = 0;
  for (std::int64_t n = 1; n <= operations; ++n) {
    SCOPED_TRACE(n);
    WriteFile(Utf8(box), before);
    fs.FailNth(FileOp::kAny, n);
    const Result result = Delete(Context(fs, NoProgress()), box, {1});
    EXPECT_TRUE(fs.Fired());
    if (!result.ok()) {
      ++failures;
      EXPECT_EQ(Contents(box), before);
      // The failure names the file whose operation failed (a read inside the block copy is told
      // apart from a write only by its kind).
      if (fs.FiredKind() != FileOp::kRead) {
        EXPECT_EQ(result.path(), fs.FiredPath());
      }
    } else {
      EXPECT_EQ(counts, (DeletedCounts{1, 2}));
      EXPECT_EQ(Contents(box), after);
    }
    EXPECT_FALSE(FileExists(box + ".new"));
  }
  // Opens, reads, writes, the sync, the close of the new file and the rename all fail the deletion.
  EXPECT_GE(failures, static_cast<std::size_t>(operations - 3));
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

TEST_F(DeleteTest, ACancelLeavesTheContainerAndNoNewFile) {
  // Large enough for several blocks of the copy, so the request is seen in the middle of it.
  std::string box = Encrypt({MakeFile("a.bin", PatternBytes(20 << 20)), MakeFile("b.txt", "b")});
  const std::string before = Contents(box);
  CancelAtFirstEvent();
  EXPECT_EQ(Delete(box, {1}), Result::Failure(kCancelled));
  EXPECT_EQ(cancel.load(), 0);
  EXPECT_EQ(Contents(box), before);
  EXPECT_FALSE(FileExists(box + ".new"));
}

}  // namespace
}  // namespace tvx::testing

namespace tvx::testing {
namespace {

TEST_F(DeleteTest, TheRewrittenContainerKeepsItsPermissions) {
#ifdef _WIN32
  GTEST_SKIP() << "permission bits are POSIX; on Windows a file takes its folder's access rights and keeps only a read-only attribute";
#else
  std::string box = MakeThree();
  std::filesystem::permissions(Utf8(box), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
  EXPECT_EQ(Delete(box, {1}), Result());
  EXPECT_EQ(platform::RealFileSystem().Stat(box)->permissions, 0600u);
#endif
}

}  // namespace
}  // namespace tvx::testing
