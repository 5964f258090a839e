// Reading part of a sealed entry: a stored entry's range opens only the chunks that cover it
// (counted), gives exactly the bytes of the range, and a damaged chunk inside the range gives
// nothing while one outside it is never opened; a compressed entry is read forward with its
// recent plaintext kept, each chunk opened once when read through. Through OpenEntry and through
// StreamEntry with a range.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

#include "engine/container.h"
#include "engine/container_operations.h"
#include "engine/inflated_entry_reader.h"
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

// Reading forward opens the chunks after the read as well, each once; damage in those chunks fails
// only the reads that cover it.
TEST_F(SealedRangeTest, ReadingAStoredEntryForwardOpensEachChunkOnce) {
  const std::int64_t chunks = 321;
  const std::int64_t size = (chunks - 1) * kChunk + 100;
  const std::string bytes = PatternBytes(static_cast<std::size_t>(size), 9);
  const std::string good = Seal(MakeFile("forward.bin", bytes), false, "forward.code");
  SealedReader layout;
  std::vector<SealedEntry> entries;
  ASSERT_EQ(layout.Open(platform::RealFileSystem(), good, kPassword), Result());
  ASSERT_EQ(layout.ReadDirectory(&entries), Result());
  std::string damaged = Contents(good);
  constexpr std::int64_t kDamagedChunk = 40;
  damaged[static_cast<std::size_t>(entries[0].streamOffset + kDamagedChunk * (kChunk + 16) + 100)] ^= 0x08;

  for (const bool damage : {false, true}) {
    SCOPED_TRACE(damage ? "a damaged chunk" : "whole");
    std::unique_ptr<Container> handle = Open(damage ? MakeFile("damaged.code", damaged) : good);
    std::unique_ptr<EntryReader> reader;
    ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
    const std::int64_t before = SealedChunksOpened();
    std::vector<std::uint8_t> piece(2 * kSealedChunk);
    for (std::int64_t offset = 0; offset < size; offset += static_cast<std::int64_t>(piece.size())) {
      SCOPED_TRACE(offset);
      std::size_t got = 99;
      const bool covers = offset / kChunk <= kDamagedChunk && kDamagedChunk < offset / kChunk + 2;
      if (damage && covers) {
        EXPECT_EQ(reader->ReadAt(offset, piece, &got).kind(), ResultKind::kDamaged);
        continue;
      }
      ASSERT_EQ(reader->ReadAt(offset, piece, &got), Result());
      const auto expected = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(piece.size()), size - offset));
      ASSERT_EQ(got, expected);
      ASSERT_TRUE(std::string(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got)) ==
                  bytes.substr(static_cast<std::size_t>(offset), got));
    }
    // The first read opens its own two chunks, the later ones read on in the chunks opened ahead
    // of them, none twice (a damaged run is opened again, read by read).
    if (!damage) {
      EXPECT_EQ(SealedChunksOpened() - before, chunks);
    }
  }
}

// Bytes that deflate to about two thirds of their size: a compressed entry of many chunks.
std::string HalfCompressible(std::size_t size, std::uint32_t seed) {
  std::string bytes = PatternBytes(size, seed);
  for (std::size_t i = 0; i < size; i += 3) bytes[i] = 'z';
  return bytes;
}

class SealedCompressedRangeTest : public SealedRangeTest {
 protected:
  void SetUp() override {
    SealedRangeTest::SetUp();
    bytes_ = HalfCompressible(kSize, 7);
    container_ = Seal(MakeFile("text.bin", bytes_), true, "text.code");
    SealedReader layout;
    std::vector<SealedEntry> entries;
    ASSERT_EQ(layout.Open(platform::RealFileSystem(), container_, kPassword), Result());
    ASSERT_EQ(layout.ReadDirectory(&entries), Result());
    ASSERT_EQ(entries[0].record.compression, SealedCompression::kDeflate);
    entry_ = entries[0];
    chunks_ = static_cast<std::int64_t>(ChunkCount(entry_.record.dataSize));
  }
  static constexpr std::int64_t kSize = 3 * static_cast<std::int64_t>(kInflatedKept) + 4321;
  std::string bytes_;
  std::string container_;
  SealedEntry entry_;
  std::int64_t chunks_ = 0;
};

TEST_F(SealedCompressedRangeTest, ReadingForwardOpensEachChunkOnce) {
  ASSERT_GT(chunks_, 100);  // enough that reading from the start for every piece would show
  std::unique_ptr<Container> handle = Open(container_);
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  EXPECT_EQ(reader->size(), kSize);
  const std::int64_t before = SealedChunksOpened();
  std::string read;
  std::vector<std::uint8_t> piece(128 * 1024);
  for (;;) {
    std::size_t got = 0;
    ASSERT_EQ(reader->ReadAt(static_cast<std::int64_t>(read.size()), piece, &got), Result());
    read.append(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < piece.size()) break;
  }
  EXPECT_EQ(SealedChunksOpened() - before, chunks_);
  EXPECT_TRUE(read == bytes_);
}

// One reader through a sequence of reads: the edges of the entry, steps back inside what is kept
// (no chunk opened) and before it (from the start again).
TEST_F(SealedCompressedRangeTest, RangesGiveTheBytesOfAWholeDecryption) {
  std::unique_ptr<Container> handle = Open(container_);
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  constexpr auto kKept = static_cast<std::int64_t>(kInflatedKept);
  enum class Opens { kNone, kSome, kAny };
  const struct {
    const char* what;
    std::int64_t offset;
    std::int64_t length;
    Opens opens;
  } reads[] = {
      {"the first byte", 0, 1, Opens::kSome},
      {"the start again, kept", 0, 4096, Opens::kNone},
      {"a little ahead", 300000, 131072, Opens::kAny},
      {"back to the start, kept", 0, 131072, Opens::kNone},
      {"across the ring's wrap", kKept - 10, kKept / 2, Opens::kSome},
      {"back inside what is kept", kKept / 2 + 20, 1000, Opens::kNone},
      {"to the end, asked past it", kSize - 4096, 8192, Opens::kSome},
      {"the last byte", kSize - 1, 1, Opens::kNone},
      {"back a little from the end", kSize - 65536, 1000, Opens::kNone},
      {"the oldest byte kept", kSize - kKept, 10, Opens::kNone},
      {"at the end", kSize, 10, Opens::kNone},
      {"past the end", kSize + 100, 10, Opens::kNone},
      {"just before what is kept: from the start", kSize - kKept - 1, 2, Opens::kSome},
      {"the whole entry in one read", 0, kSize, Opens::kSome},
  };
  for (const auto& r : reads) {
    SCOPED_TRACE(r.what);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(r.length));
    std::size_t got = 99;
    const std::int64_t before = SealedChunksOpened();
    ASSERT_EQ(reader->ReadAt(r.offset, out, &got), Result());
    const std::int64_t opened = SealedChunksOpened() - before;
    if (r.opens == Opens::kNone) {
      EXPECT_EQ(opened, 0);
    } else if (r.opens == Opens::kSome) {
      EXPECT_GT(opened, 0);
    }
    const std::int64_t expected = std::max<std::int64_t>(0, std::min(r.length, kSize - r.offset));
    ASSERT_EQ(static_cast<std::int64_t>(got), expected);
    if (expected > 0) {
      EXPECT_TRUE(std::string(out.begin(), out.begin() + expected) ==
                  bytes_.substr(static_cast<std::size_t>(r.offset), static_cast<std::size_t>(expected)));
    }
  }
  // What a whole decryption gives, for the same bytes.
  std::filesystem::create_directory(PathOf("restored"));
  DecryptReport report;
  ASSERT_EQ(DecryptContainer(Context(), container_, PathOf("restored"), kPassword, {}, &report), Result());
  EXPECT_TRUE(Contents(PathOf("restored/text.bin")) == bytes_);
  std::unique_ptr<EntryReader> none;
  EXPECT_EQ(handle->OpenEntry(1, &none).kind(), ResultKind::kNoSuchEntry);
}

// A damaged chunk in the middle of a compressed entry: the reads before the run of chunks that
// holds it give their bytes, the read that needs it fails with nothing of it given, and the next
// read starts again.
TEST_F(SealedCompressedRangeTest, ADamagedChunkFailsTheReadThatNeedsIt) {
  std::string damaged = Contents(container_);
  const std::int64_t chunk = chunks_ / 2;
  damaged[static_cast<std::size_t>(entry_.streamOffset + chunk * (kChunk + 16) + 100)] ^= 0x08;
  std::unique_ptr<Container> handle = Open(MakeFile("damaged.code", damaged));
  std::unique_ptr<EntryReader> reader;
  ASSERT_EQ(handle->OpenEntry(0, &reader), Result());
  std::vector<std::uint8_t> piece(128 * 1024);
  std::int64_t offset = 0;
  Result read;
  while (offset < kSize) {
    std::fill(piece.begin(), piece.end(), 0xEE);
    std::size_t got = 99;
    read = reader->ReadAt(offset, piece, &got);
    if (!read.ok()) {
      EXPECT_EQ(got, 0u);
      EXPECT_TRUE(std::all_of(piece.begin(), piece.end(), [](std::uint8_t b) { return b == 0 || b == 0xEE; }));
      break;
    }
    ASSERT_TRUE(std::string(piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got)) ==
                bytes_.substr(static_cast<std::size_t>(offset), got));
    offset += static_cast<std::int64_t>(got);
  }
  EXPECT_EQ(read.kind(), ResultKind::kDamaged);
  EXPECT_GT(offset, 0);
  EXPECT_LT(offset, kSize);
  std::size_t got = 0;
  EXPECT_EQ(reader->ReadAt(0, piece, &got), Result());
  EXPECT_TRUE(std::string(piece.begin(), piece.end()) == bytes_.substr(0, piece.size()));
  EXPECT_EQ(reader->ReadAt(offset, piece, &got).kind(), ResultKind::kDamaged);
}

}  // namespace
}  // namespace tvx::testing
