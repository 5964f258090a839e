// Reading the last MiB of a 1 GiB sealed entry opens the 16 chunks that hold it, not the 16,384
// of the entry. Its own executable, labelled "large": it seals 1 GiB (from a sparse source) and
// keeps the container on disk while it runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/container.h"
#include "engine/sealed/encrypt.h"
#include "engine/sealed/format.h"
#include "operations_fixture.h"

namespace tvx::testing {
namespace {

constexpr std::int64_t kGiB = std::int64_t{1} << 30;
constexpr std::int64_t kMiB = std::int64_t{1} << 20;

class LargeSealedRangeTest : public OperationsTest {};

TEST_F(LargeSealedRangeTest, TheLastMibOfAGibEntryOpensSixteenChunks) {
  const std::string source = MakeFile("gib.bin", "");
  std::filesystem::resize_file(Utf8Path(dir.File("gib.bin")), static_cast<std::uintmax_t>(kGiB));
  const std::string container = PathOf("gib.code");
  ASSERT_EQ(EncryptSealed(Context(), {{source, 0}}, container, kPassword, {false, {1, 8}}), Result());

  std::unique_ptr<Container> handle;
  ASSERT_EQ(OpenContainer(Context(), container, kPassword, &handle), Result());
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  ASSERT_EQ(reader->size(), kGiB);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(kMiB), 0xEE);
  std::size_t got = 0;
  const std::int64_t before = SealedChunksOpened();
  ASSERT_EQ(reader->ReadAt(kGiB - kMiB, out, &got), Result());
  EXPECT_EQ(SealedChunksOpened() - before, 16);
  EXPECT_EQ(static_cast<std::int64_t>(got), kMiB);
  EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0; }));
}

}  // namespace
}  // namespace tvx::testing
