/*
 * Tests listing a container: entries come back in source order with names converted to UTF-8,
 * their paths, low-32-bit sizes and time stamps, and damaged or foreign input gives its result
 * code. Containers come from the engine's own encryption or are built byte by byte with the
 * reference writer, then cut or rewritten to reach each failure. The List helper flattens the
 * listed entries into parallel vectors of narrow text, so partial listings left by failures can be
 * counted as well as checked.
 */
#include <gtest/gtest.h>

#include "engine/cipher/aes.h"
#include "engine/container_operations.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using ListTest = OperationsTest;

using enum ResultKind;

struct Listing {
  ResultKind result;
  std::vector<std::string> names;
  std::vector<std::string> paths;
  std::vector<std::uint32_t> sizes;
  std::vector<std::uint32_t> times;
};

// Records whatever entries the call appended even when it fails, so a case can check how many came
// out before the damage; names and paths are narrowed to compare with MakeFile's narrow paths.
Listing List(const std::string& container, const std::string& password = kPassword) {
  Listing l;
  std::vector<ListedEntry> entries;
  l.result = ListContainer(PlainContext(platform::RealFileSystem()), container, password, &entries).kind();
  for (const ListedEntry& e : entries) {
    l.names.push_back(Narrow(e.name.utf8()));
    l.paths.push_back(Narrow(e.path.utf8()));
    l.sizes.push_back(e.size);
    l.times.push_back(e.timeStamp);
  }
  return l;
}

reference::Entry Plain(std::string name, std::string data) {
  reference::Entry e;
  e.name = name;
  e.path = "C:\\files\\" + name;
  e.sourceSize = e.dataSize = data.size();
  e.storedSize = PaddedToBlocks(data.size());
  e.data = std::move(data);
  return e;
}

TEST_F(ListTest, ListsEveryEntryInSourceOrder) {
  std::string chinese = MakeFile("报告.txt", "四个字");
  std::string empty = MakeFile("empty", "");
  std::string big = MakeFile("big.bin", PatternBytes(4097));
  std::string box = Encrypt({chinese, empty, big});
  std::filesystem::permissions(Utf8(box), std::filesystem::perms::owner_read);  // read-only lists as usual
  Listing l = List(box);
  EXPECT_EQ(l.result, kOk);
  EXPECT_EQ(l.names, (std::vector<std::string>{Narrow("报告.txt"), "empty", "big.bin"}));
  EXPECT_EQ(l.paths, (std::vector<std::string>{chinese, empty, big}));
  // The name's three characters take three UTF-8 bytes each, hence 9; Encrypt stamps 1000, 1001
  // and 1002 in order.
  EXPECT_EQ(l.sizes, (std::vector<std::uint32_t>{9, 0, 4097}));
  EXPECT_EQ(l.times, (std::vector<std::uint32_t>{1000, 1001, 1002}));
}

// A classic name is GB18030 converted to UTF-8 once; bytes that start no character show as U+FFFD,
// each on its own, and never reach a front end raw.
TEST_F(ListTest, ClassicNamesComeOutAsUtf8WithBytesThatAreNoGb18030Replaced) {
  // The second name's literal is split because a hex escape would otherwise swallow the b that
  // follows it.
  const std::string box = MakeFile("odd.code", reference::Write(kPassword, {Plain("\xB1\xA8\xB8\xE6.txt", "a"),
                                                                           Plain("a\xFF" "b\xB1", "b")}));
  std::vector<ListedEntry> entries;
  ASSERT_EQ(ListContainer(PlainContext(platform::RealFileSystem()), box, kPassword, &entries), Result());
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].name.utf8(), "报告.txt");
  EXPECT_EQ(entries[0].path.utf8(), "C:\\files\\报告.txt");
  EXPECT_EQ(entries[1].name.utf8(), "a\xEF\xBF\xBD" "b\xEF\xBF\xBD");
}

TEST_F(ListTest, AnEmptyContainerListsNothing) {
  std::string box = MakeFile("empty.code", reference::Write(kPassword, {}));
  Listing l = List(box);
  EXPECT_EQ(l.result, kOk);
  EXPECT_TRUE(l.names.empty());
}

TEST_F(ListTest, SizesAreTheLowThirtyTwoBitsOfTheSourceSize) {
  // A 5 GiB entry written by hand: its data is cut off after 32 bytes, which the listing (reading
  // records only) does not notice for the last entry.
  reference::Entry huge = Plain("huge.iso", std::string(32, 'h'));
  huge.sourceSize = huge.dataSize = huge.storedSize = 5ull << 30;
  // A zipped entry is listed with the size of its source file, not of its archive.
  reference::Entry zipped = Plain("notes.txt", std::string(40, 'z'));
  zipped.kind = 1;
  zipped.sourceSize = 123456;
  reference::WriteOptions options;
  std::string bytes = reference::Write(kPassword, {zipped, huge}, options);
  // Keeps everything up to the huge entry's record and 32 bytes of its data: 316, then 592 for
  // each record, with the zipped data's 40 bytes padded to 48.
  bytes.resize(316 + 592 + 48 + 592 + 32);
  Listing l = List(MakeFile("big.code", bytes));
  EXPECT_EQ(l.result, kOk);
  // 5 GiB is 0x140000000, whose low 32 bits are 1 << 30; the zipped entry shows its source size of
  // 123456.
  EXPECT_EQ(l.sizes, (std::vector<std::uint32_t>{123456, 1u << 30}));
  EXPECT_EQ(l.names[1], "huge.iso");
}

TEST_F(ListTest, FailuresGiveTheirCodesAndListNothingForTheFailedEntry) {
  std::string good = reference::Write(kPassword, {Plain("a", std::string(2000, 'a')), Plain("b", "bbbb")});
  std::string legacy = good;
  legacy.replace(5, 5, "84352");
  reference::Entry negative = Plain("neg", "x");
  negative.rawText = reference::RecordText(negative);
  // Rewrites a 16-character field of the record text so that it reads as a negative number.
  negative.rawText.replace(34, 16, "-000000000000016");
  reference::Entry mismatched = Plain("odd", "abcdef");
  mismatched.storedSize = 32;  // not the data size rounded up
  reference::Entry stretched = Plain("long", "abcdef");
  stretched.sourceSize = 7;  // a stored entry's data is its source

  struct Case {
    const char* what;
    std::string bytes;
    std::string password;
    ResultKind result;
    std::size_t listed;
  };
  // Cuts in the good container fall at or after entry a's record and its 2000 data bytes, a
  // multiple of 16, so a is listed before the damage is found.
  const std::vector<Case> cases = {
      {"shorter than the marker", "7064345", kPassword, kNotContainer, 0},
      {"not a container", std::string(2000, 'x'), kPassword, kNotContainer, 0},
      {"legacy format, any password", legacy, "whatever", kLegacyFormat, 0},
      {"wrong password", good, "wrong", kWrongPassword, 0},
      {"cut inside the header", good.substr(0, 200), kPassword, kDamaged, 0},
      {"cut inside the second record", good.substr(0, 316 + 592 + 2000 + 300), kPassword, kDamaged, 1},
      {"fewer records than counted", good.substr(0, 316 + 592 + 2000), kPassword, kDamaged, 1},
      {"negative stored size", reference::Write(kPassword, {negative}), kPassword, kDamaged, 0},
      {"stored size disagrees with data size", reference::Write(kPassword, {mismatched}), kPassword, kDamaged, 0},
      {"stored entry's source size is not its data size", reference::Write(kPassword, {stretched}), kPassword,
       kDamaged, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Listing l = List(MakeFile("case.code", c.bytes), c.password);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.names.size(), c.listed);
    EXPECT_EQ(l.sizes.size(), c.listed);
  }
}

TEST_F(ListTest, AMissingContainerIsNotCreated) {
  EXPECT_EQ(List(PathOf("missing.code")).result, kCannotRead);
  EXPECT_FALSE(FileExists(PathOf("missing.code")));
}

TEST_F(ListTest, ACountLargerThanTheFileIsDamageFoundWithoutWalkingIt) {
  reference::WriteOptions options;
  // The largest 32-bit signed count, far more records than the file can hold.
  options.count = 2147483647;
  std::string box = MakeFile("liar.code", reference::Write(kPassword, {Plain("a", "a")}, options));
  Listing l = List(box);
  EXPECT_EQ(l.result, kDamaged);
  EXPECT_TRUE(l.names.empty()) << "the count was not checked against the file before the walk";
}

TEST_F(ListTest, ACutInTheLastEntrysDataStillListsEveryEntry) {
  std::string bytes = reference::Write(kPassword, {Plain("a", "aaaa"), Plain("b", std::string(100, 'b'))});
  // Cuts 50 of entry b's 112 stored bytes; the listing reads only records, so the cut goes unseen.
  bytes.resize(bytes.size() - 50);
  Listing l = List(MakeFile("cut.code", bytes));
  EXPECT_EQ(l.result, kOk);
  EXPECT_EQ(l.names, (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace tvx::testing
