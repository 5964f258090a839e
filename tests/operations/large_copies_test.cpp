// Kept entries of a delete move in large blocks, inside the kernel between real files: entries
// over one block, and entries that end between blocks, still come out byte for byte.
#include <gtest/gtest.h>

#include "engine/container_operations.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

using LargeCopiesTest = OperationsTest;

TEST_F(LargeCopiesTest, KeptEntriesOverSeveralBlocksStayByteForByte) {
  const std::string first = PatternBytes((9 << 20) + 5, 7);  // more than one 8 MiB block
  const std::string last = PatternBytes((2 << 20) + 3, 8);
  const std::string box = Encrypt({MakeFile("first.bin", first), MakeFile("gone.txt", "small"),
                                   MakeFile("last.bin", last)});
  const std::string before = Contents(box);
  const std::size_t firstEntry = 592 + (first.size() + 15) / 16 * 16;
  const std::size_t goneEntry = 592 + 16;

  ASSERT_EQ(DeleteEntries(Context(), box, kPassword, {1}, nullptr), Result());
  const std::string after = Contents(box);
  ASSERT_EQ(after.size(), before.size() - goneEntry);
  EXPECT_EQ(after.substr(316, firstEntry), before.substr(316, firstEntry));
  EXPECT_EQ(after.substr(316 + firstEntry), before.substr(316 + firstEntry + goneEntry));
  std::int64_t last_posted = -1;
  for (const auto& n : target.log()) {
    if (n.kind != kPercent) continue;
    EXPECT_GE(n.value, last_posted);
    last_posted = n.value;
  }
  EXPECT_EQ(last_posted, 100);

  std::filesystem::create_directory(dir.path() / "out");
  ASSERT_EQ(DecryptContainer(Context(), box, PathOf("out"), kPassword, {}, nullptr), Result());
  EXPECT_EQ(Contents(PathOf("out/first.bin")), first);
  EXPECT_EQ(Contents(PathOf("out/last.bin")), last);
}

}  // namespace
}  // namespace tvx::testing
