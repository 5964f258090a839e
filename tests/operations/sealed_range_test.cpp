// Reading part of a sealed entry: a stored entry's range opens only the chunks that cover it
// (counted), gives exactly the bytes of the range, and a damaged chunk inside the range gives
// nothing while one outside it is never opened; a compressed entry's range is expanded from its
// start. Through OpenEntry and through StreamEntry with a range.
#include <gtest/gtest.h>

#include <memory>

#include "engine/container.h"
#include "engine/sealed/encrypt.h"
#include "engine/sealed/format.h"
#include "engine/sealed/reader.h"
#include "operations_fixture.h"
#include "platform/stdio_file.h"

namespace tvx::testing {
namespace {

constexpr KdfCost kCheapCost{1, 8};
constexpr std::int64_t kChunk = static_cast<std::int64_t>(kSealedChunk);

class SealedRangeTest : public OperationsTest {
 protected:
  std::unique_ptr<Container> Open(const std::string& path) {
    std::unique_ptr<Container> container;
    EXPECT_EQ(OpenContainer(Context(), path, kPassword, &container), Result());
    return container;
  }
  std::string Seal(const std::string& source, bool compress, const std::string& name) {
    const std::string out = PathOf(name);
    EXPECT_EQ(EncryptSealed(Context(), {{source, 0}}, out, kPassword, {compress, kCheapCost}), Result());
    return out;
  }
};

struct Range {
  const char* what;
  std::int64_t offset;
  std::int64_t length;
  std::int64_t chunks;  // opened for a stored entry
};

TEST_F(SealedRangeTest, AStoredEntryOpensOnlyTheChunksThatCoverTheRange) {
  const std::int64_t size = 64 * 1024 * 1024 + 100;  // 1025 chunks, the last short
  const std::string bytes = PatternBytes(static_cast<std::size_t>(size), 5);
  const std::string container = Seal(MakeFile("big.bin", bytes), false, "big.code");
  std::unique_ptr<Container> handle = Open(container);
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  EXPECT_EQ(reader->size(), size);

  const Range ranges[] = {
      {"the last MiB", size - (1 << 20), 1 << 20, 17},  // the short last chunk is one more
      {"the last whole MiB of chunks", 1024 * kChunk - (1 << 20), 1 << 20, 16},
      {"one byte", 12345, 1, 1},
      {"two bytes across a chunk boundary", kChunk - 1, 2, 2},
      {"the first chunk exactly", 0, kChunk, 1},
      {"the short last chunk", 1024 * kChunk, 200, 1},
      {"up to the end, asked past it", size - 10, 1000, 1},
      {"at the end", size, 10, 0},
      {"past the end", size + kChunk, 10, 0},
  };
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.what);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(r.length));
    std::size_t got = 99;
    const std::int64_t before = SealedChunksOpened();
    ASSERT_EQ(reader->ReadAt(r.offset, out, &got), Result());
    EXPECT_EQ(SealedChunksOpened() - before, r.chunks);
    const std::int64_t expected = std::max<std::int64_t>(0, std::min(r.length, size - r.offset));
    ASSERT_EQ(static_cast<std::int64_t>(got), expected);
    if (expected > 0) {
      EXPECT_EQ(std::string(out.begin(), out.begin() + expected),
                bytes.substr(static_cast<std::size_t>(r.offset), static_cast<std::size_t>(expected)));
    }
  }

  // StreamEntry takes the same range and opens the same chunks.
  const std::string streamed = PathOf("part.bin");
  {
    platform::Error why = platform::Error::kOk;
    std::unique_ptr<platform::File> sink = platform::RealFileSystem().Create(streamed, &why);
    ASSERT_TRUE(sink);
    StreamTarget target{*sink, streamed, {}, size - (1 << 20), 1 << 20};
    StreamedEntry entry;
    const std::int64_t before = SealedChunksOpened();
    ASSERT_EQ(handle->StreamEntry(0, target, &entry), Result());
    EXPECT_EQ(SealedChunksOpened() - before, 17);
    EXPECT_EQ(entry.size, 1 << 20);
  }
  EXPECT_EQ(Contents(streamed), bytes.substr(static_cast<std::size_t>(size - (1 << 20))));
}

// Damage in a chunk is found only by a read that covers it, and such a read gives nothing.
TEST_F(SealedRangeTest, ADamagedChunkFailsTheReadsThatCoverItOnly) {
  const std::string bytes = PatternBytes(static_cast<std::size_t>(5 * kChunk), 3);
  const std::string good = Seal(MakeFile("five.bin", bytes), false, "five.code");
  SealedReader layout;
  std::vector<SealedEntry> entries;
  ASSERT_EQ(layout.Open(platform::RealFileSystem(), good, kPassword), Result());
  ASSERT_EQ(layout.ReadDirectory(&entries), Result());
  std::string damaged = Contents(good);
  // A byte inside chunk 2.
  damaged[static_cast<std::size_t>(entries[0].streamOffset + 2 * (kChunk + 16) + 100)] ^= 0x08;
  std::unique_ptr<Container> handle = Open(MakeFile("damaged.code", damaged));
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());

  struct Case {
    const char* what;
    std::int64_t offset;
    std::int64_t length;
    ResultKind outcome;
  } cases[] = {
      {"before the damage", 0, 2 * kChunk, ResultKind::kOk},
      {"after it", 3 * kChunk, 2 * kChunk, ResultKind::kOk},
      {"inside it", 2 * kChunk + 50, 100, ResultKind::kDamaged},
      {"across it", kChunk, 3 * kChunk, ResultKind::kDamaged},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(c.length), 0xEE);
    std::size_t got = 99;
    EXPECT_EQ(reader->ReadAt(c.offset, out, &got).kind(), c.outcome);
    if (c.outcome == ResultKind::kOk) {
      ASSERT_EQ(static_cast<std::int64_t>(got), c.length);
      EXPECT_EQ(std::string(out.begin(), out.end()),
                bytes.substr(static_cast<std::size_t>(c.offset), static_cast<std::size_t>(c.length)));
    } else {
      EXPECT_EQ(got, 0u);
      // Not a byte of what did authenticate before the damage is left in the buffer.
      EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint8_t b) { return b == 0 || b == 0xEE; }));
    }
  }
}

TEST_F(SealedRangeTest, ACompressedEntryGivesItsRangeFromTheExpandedStart) {
  std::string text;
  while (text.size() < 3 * kSealedChunk) text += "a line of text that compresses " + std::to_string(text.size()) + "\n";
  const std::string container = Seal(MakeFile("text.txt", text), true, "text.code");
  std::unique_ptr<Container> handle = Open(container);
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  EXPECT_EQ(reader->size(), static_cast<std::int64_t>(text.size()));
  const std::int64_t size = static_cast<std::int64_t>(text.size());
  for (const Range& r : {Range{"the start", 0, 10, 0}, Range{"the middle", size / 2, 5000, 0},
                         Range{"over the end", size - 7, 100, 0}, Range{"past it", size + 1, 5, 0}}) {
    SCOPED_TRACE(r.what);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(r.length));
    std::size_t got = 0;
    ASSERT_EQ(reader->ReadAt(r.offset, out, &got), Result());
    const std::int64_t expected = std::max<std::int64_t>(0, std::min(r.length, size - r.offset));
    ASSERT_EQ(static_cast<std::int64_t>(got), expected);
    EXPECT_EQ(std::string(out.begin(), out.begin() + expected), text.substr(static_cast<std::size_t>(std::min(r.offset, size)), static_cast<std::size_t>(expected)));
  }
  std::unique_ptr<EntryReader> none;
  EXPECT_EQ(handle->OpenEntry(1, &none).kind(), ResultKind::kNoSuchEntry);
}

}  // namespace
}  // namespace tvx::testing
