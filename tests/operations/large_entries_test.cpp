// Entries over 4 GiB without writing gigabytes: the huge entry's data is a hole in a sparse file,
// which every operation steps over by seeking.
#include <gtest/gtest.h>

#include <fstream>

#include "engine/container_operations.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using LargeEntriesTest = OperationsTest;

constexpr std::uint64_t kHuge = (5ull << 30) + 16;  // 5 GiB and one block

TEST_F(LargeEntriesTest, AnEntryOverFourGibibytesIsSteppedOverBySeeking) {
  reference::Entry huge;
  huge.name = "huge.iso";
  huge.sourceSize = huge.dataSize = huge.storedSize = kHuge;  // its data is left out of `bytes`
  reference::Entry small;
  small.name = "small.txt";
  small.data = "after the hole";
  small.sourceSize = small.dataSize = small.data.size();
  small.storedSize = 16;
  const std::string bytes = reference::Write(kPassword, {huge, small});
  const std::string box = PathOf("sparse.code");
  {
    std::ofstream out(Utf8(box), std::ios::binary);
    // Writes everything before the huge entry's data, then seeks past kHuge bytes so that data
    // becomes a hole, then writes the small entry after it; the file's size is as if the data were
    // there.
    out.write(bytes.data(), 316 + 592);
    out.seekp(static_cast<std::streamoff>(316 + 592 + kHuge));
    out.write(bytes.data() + 316 + 592, static_cast<std::streamsize>(bytes.size() - 316 - 592));
  }
  ASSERT_EQ(std::filesystem::file_size(Utf8(box)), bytes.size() + kHuge);

  std::vector<ListedEntry> listed;
  ASSERT_EQ(ListContainer(Context(), box, kPassword, &listed), Result());
  ASSERT_EQ(listed.size(), 2u);
  // Listed sizes keep the low 32 bits: 5 GiB + 16 is 0x140000010, whose low 32 bits are 1 GiB +
  // 16.
  EXPECT_EQ(listed[0].size, (1u << 30) + 16);
  EXPECT_EQ(listed[1].size, 14u);

  std::filesystem::create_directory(dir.path() / "out");
  DecryptReport report;
  // Only entry 1 is restored, so the huge entry is passed over, yet progress still rises and ends
  // at 100.
  ASSERT_EQ(DecryptContainer(Context(), box, PathOf("out"), kPassword, {1}, &report), Result());
  ASSERT_EQ(report.written, 1);
  EXPECT_EQ(Contents(PathOf("out/small.txt")), "after the hole");
  std::int64_t last = -1;
  for (const auto& n : target.log()) {
    if (n.kind == kPercent) {
      EXPECT_GE(n.value, last);
      last = n.value;
    }
  }
  EXPECT_EQ(last, 100);

  DeletedCounts counts;
  // Deleting the huge entry leaves one entry, which the independent reader parses with its data
  // intact.
  ASSERT_EQ(DeleteEntries(Context(), box, kPassword, {0}, &counts), Result());
  ASSERT_EQ(counts.remaining, 1);
  auto shrunk = ReadBack(box);
  ASSERT_EQ(shrunk.entries.size(), 1u);
  EXPECT_EQ(shrunk.entries[0].data, "after the hole");
}

}  // namespace
}  // namespace tvx::testing
