// The blocks deflated by the pool, joined: one raw deflate stream that plain zlib inflates to the
// file, with the CRC-32 of the whole, and the same bytes whatever the number of workers.
#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

#include "staging/block_deflate.h"
#include "support/temp_dir.h"

namespace tvx {
namespace {

using staging::BlockDeflater;
using staging::kDeflateBlock;
using testing::PatternBytes;
using testing::TempDir;
using testing::WriteFile;

struct Joined {
  std::string stream;
  std::uint32_t crc = 0;
  std::size_t blocks = 0;
};

Joined Deflate(const TempDir& dir, const std::string& bytes, unsigned workers) {
  WriteFile(dir.File("in"), bytes);
  auto source = platform::RealFileSystem().OpenForRead(dir.File("in"));
  BlockDeflater deflater(*source, static_cast<std::int64_t>(bytes.size()), BlockDeflater::Work::kDeflate, workers,
                         [] { return true; });
  Joined joined;
  joined.crc = static_cast<std::uint32_t>(crc32(0, Z_NULL, 0));
  BlockDeflater::Block block;
  BlockDeflater::Status status;
  while ((status = deflater.Next(&block)) == BlockDeflater::Status::kBlock) {
    joined.stream.append(reinterpret_cast<const char*>(block.output.data()), block.output.size());
    joined.crc = static_cast<std::uint32_t>(
        crc32_combine(joined.crc, block.crc, static_cast<z_off_t>(block.input.size())));
    ++joined.blocks;
  }
  EXPECT_EQ(status, BlockDeflater::Status::kEnd);
  return joined;
}

// Plain zlib's raw inflate of the whole stream; the stream must end exactly at its last byte.
std::string Inflate(const std::string& stream) {
  z_stream z{};
  EXPECT_EQ(inflateInit2(&z, -MAX_WBITS), Z_OK);
  std::string out;
  std::vector<unsigned char> buffer(1 << 16);
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(stream.data()));
  z.avail_in = static_cast<uInt>(stream.size());
  int status = Z_OK;
  while (status == Z_OK) {
    z.next_out = buffer.data();
    z.avail_out = static_cast<uInt>(buffer.size());
    status = inflate(&z, Z_NO_FLUSH);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - z.avail_out);
  }
  EXPECT_EQ(status, Z_STREAM_END);
  EXPECT_EQ(z.avail_in, 0u) << "bytes after the final block";
  inflateEnd(&z);
  return out;
}

TEST(BlockDeflate, TheJoinedBlocksInflateWithPlainZlibToTheFileAndItsChecksum) {
  TempDir dir;
  // Text that repeats across the block edges, noise, and the lengths at the edges of a block.
  std::string text;
  for (int i = 0; text.size() < 3 * kDeflateBlock + 5000; ++i) text += "line " + std::to_string(i % 977) + " of text\n";
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"empty", ""},
      {"one byte", "x"},
      {"a block less one", text.substr(0, kDeflateBlock - 1)},
      {"a block", text.substr(0, kDeflateBlock)},
      {"a block and one", text.substr(0, kDeflateBlock + 1)},
      {"text over several blocks", text},
      {"noise over several blocks", PatternBytes(2 * kDeflateBlock + 17)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Joined alone = Deflate(dir, c.bytes, 0);
    EXPECT_EQ(alone.blocks, std::max<std::size_t>(1, (c.bytes.size() + kDeflateBlock - 1) / kDeflateBlock));
    EXPECT_TRUE(Inflate(alone.stream) == c.bytes);
    EXPECT_EQ(alone.crc, crc32(0, reinterpret_cast<const Bytef*>(c.bytes.data()), static_cast<uInt>(c.bytes.size())));
    for (unsigned workers : {1u, 3u, 8u}) {
      SCOPED_TRACE(workers);
      const Joined pooled = Deflate(dir, c.bytes, workers);
      EXPECT_TRUE(pooled.stream == alone.stream) << "the workers changed the stream";
      EXPECT_EQ(pooled.crc, alone.crc);
    }
  }
}

TEST(BlockDeflate, EachBlockIsPrimedWithTheWindowBeforeIt) {
  TempDir dir;
  // 20 KiB of noise over and over: deflated whole, little more than one copy of the noise. A
  // block that did not see the 32 KiB before it would spend those 20 KiB again.
  const std::string unit = PatternBytes(20 * 1024, 9);
  std::string bytes;
  while (bytes.size() < 8 * kDeflateBlock) bytes += unit;
  const Joined joined = Deflate(dir, bytes, 4);
  EXPECT_EQ(joined.blocks, 9u);
  EXPECT_LT(joined.stream.size(), 2 * unit.size());
  EXPECT_TRUE(Inflate(joined.stream) == bytes);
}

}  // namespace
}  // namespace tvx
