// Writes handed to a thread: the target gets the bytes in order in blocks, a failed block stops
// every write after it and is reported with the target's reason, and stopping early never hangs.
#include "engine/output/write_behind.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "support/temp_dir.h"

namespace tvx::testing {
namespace {

// Keeps what is written; the `failAt`th block write (1-based) fails with kNoSpace.
class BlockSink final : public platform::File {
 public:
  explicit BlockSink(int failAt = 0) : failAt_(failAt) {}
  bool WriteBlock(const void* buffer, std::size_t size) override {
    if (++blocks_ == failAt_) return false;
    largest_ = std::max(largest_.load(), size);
    bytes_.append(static_cast<const char*>(buffer), size);
    return true;
  }
  bool Write(const void* buffer, std::size_t size) override { return WriteBlock(buffer, size); }
  std::int64_t Read(void*, std::size_t) override { return -1; }
  bool Seek(std::int64_t, platform::SeekFrom) override { return false; }
  std::int64_t Tell() override { return -1; }
  std::int64_t Size() override { return -1; }
  bool Flush() override { return true; }
  bool Sync() override { return true; }
  bool Close() override { return true; }
  platform::Error LastError() const override { return platform::Error::kNoSpace; }

  const std::string& bytes() const { return bytes_; }
  std::size_t largest() const { return largest_; }

 private:
  const int failAt_;
  std::atomic<int> blocks_ = 0;
  std::atomic<std::size_t> largest_ = 0;
  std::string bytes_;
};

constexpr std::size_t kBlock = WriteBehindFile::kBlock;

TEST(WriteBehindTest, BytesArriveInOrderInWholeBlocks) {
  // Pieces of every kind: record-sized, smaller than a block, crossing blocks, several blocks.
  const std::size_t sizes[] = {592, 4096, 16, kBlock - 592 - 4096 - 16, 1, kBlock, 3 * kBlock + 7, 592, kBlock / 3};
  for (int flushes = 0; flushes < 2; ++flushes) {
    SCOPED_TRACE(flushes ? "flushed between the pieces" : "one flush at the end");
    BlockSink sink;
    std::string expected;
    {
      std::unique_ptr<WriteBehindFile> behind = WriteBehindFile::Start(sink);
      ASSERT_TRUE(behind);
      std::uint32_t seed = 1;
      for (std::size_t size : sizes) {
        const std::string piece = PatternBytes(size, seed++);
        ASSERT_TRUE(behind->Write(piece.data(), piece.size()));
        expected += piece;
        if (flushes) {
          ASSERT_TRUE(behind->Flush());
          EXPECT_EQ(sink.bytes(), expected);  // all of it is the target's once Flush returns
        }
      }
      ASSERT_TRUE(behind->Flush());
    }
    EXPECT_EQ(sink.bytes(), expected);
    EXPECT_EQ(sink.largest(), kBlock);
  }
}

TEST(WriteBehindTest, AFailedBlockStopsEveryWriteAfterIt) {
  for (int failAt = 1; failAt <= 3; ++failAt) {
    SCOPED_TRACE(failAt);
    BlockSink sink(failAt);
    std::unique_ptr<WriteBehindFile> behind = WriteBehindFile::Start(sink);
    ASSERT_TRUE(behind);
    const std::string piece = PatternBytes(1000);
    bool refused = false;
    for (int i = 0; i < 10000 && !refused; ++i) refused = !behind->Write(piece.data(), piece.size());
    if (!refused) refused = !behind->Flush();
    EXPECT_TRUE(refused);
    EXPECT_FALSE(behind->Flush());
    EXPECT_EQ(behind->LastError(), platform::Error::kNoSpace);
    // Only the blocks before the failed one: the file has no gap.
    EXPECT_EQ(sink.bytes().size(), (failAt - 1) * kBlock);
  }
}

TEST(WriteBehindTest, StoppingWithBlocksUnderWayDropsThem) {
  BlockSink sink;
  {
    std::unique_ptr<WriteBehindFile> behind = WriteBehindFile::Start(sink);
    ASSERT_TRUE(behind);
    const std::string piece = PatternBytes(3 * kBlock + 100);
    ASSERT_TRUE(behind->Write(piece.data(), piece.size()));
  }
  // What was written went out whole, block by block, and the partial block not at all.
  EXPECT_EQ(sink.bytes().size() % kBlock, 0u);
  EXPECT_LE(sink.bytes().size(), 3 * kBlock);
}

}  // namespace
}  // namespace tvx::testing
