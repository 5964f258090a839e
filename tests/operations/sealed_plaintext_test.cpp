// A sealed entry's plaintext is wiped however its stream ends: damaged, cancelled or refused by
// its sink, stored or compressed. Every block this program frees is searched for a text that
// only the plaintext holds (support/freed_blocks.h).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <random>

#include "engine/sealed/encrypt.h"
#include "engine/sealed/reader.h"
#include "platform/file_system_wrapper.h"
#include "operations_fixture.h"
#include "support/freed_blocks.h"

namespace tvx::testing {
namespace {

constexpr char kMarker[] = "only the plaintext says this: 5f1c";

// The marker between random bytes, so that compression keeps the stream several chunks long.
std::string MarkedPlaintext() {
  std::mt19937 random(7);
  std::string text;
  while (text.size() < 4 * kSealedChunk) {
    text += kMarker;
    for (int i = 0; i < 200; ++i) text.push_back(static_cast<char>(random()));
  }
  return text;
}

class SealedPlaintextTest : public OperationsTest {};

TEST_F(SealedPlaintextTest, IsWipedWhenTheStreamIsDamagedCancelledOrRefused) {
  const std::string source = MakeFile("marked.bin", MarkedPlaintext());
  enum class End { kDamaged, kCancelled, kRefused };
  for (const bool compress : {false, true}) {
    const std::string box = PathOf(compress ? "compressed.code" : "stored.code");
    ASSERT_EQ(EncryptSealed(Context(), {{source, 0}}, box, kPassword, {compress, {1, 8}}), Result());
    for (const End end : {End::kDamaged, End::kCancelled, End::kRefused}) {
      SCOPED_TRACE(std::string(compress ? "compressed " : "stored ") + std::to_string(static_cast<int>(end)));
      std::string path = box;
      if (end == End::kDamaged) {
        SealedReader good;
        std::vector<SealedEntry> entries;
        ASSERT_EQ(good.Open(platform::RealFileSystem(), box, kPassword), Result());
        ASSERT_EQ(good.ReadDirectory(&entries), Result());
        std::string bytes = Contents(box);
        bytes[static_cast<std::size_t>(entries[0].end() - 1)] ^= 1;  // in the last chunk
        path = MakeFile("damaged.code", bytes);
      }
      SealedReader reader;
      ASSERT_EQ(reader.Open(platform::RealFileSystem(), path, kPassword), Result());
      std::vector<SealedEntry> entries;
      ASSERT_EQ(reader.ReadDirectory(&entries), Result());
      ASSERT_GT(entries[0].streamLength, 3 * kSealedChunk);
      std::atomic<unsigned char> flag{0};
      // The first piece handed on ends the read: a stored entry this small is one batch.
      int pieces = 0;
      const auto sink = [&](const std::uint8_t*, std::size_t) {
        if (++pieces == 1 && end == End::kCancelled) flag = 1;
        return end == End::kRefused && pieces == 1 ? Result::Failure(ResultKind::kCannotWrite) : Result::Ok();
      };
      WatchFreedBlocksFor(kMarker);
      const Result read = reader.ReadStream(entries[0], sink, CancelToken(flag), nullptr);
      EXPECT_EQ(read.kind(), end == End::kDamaged     ? ResultKind::kDamaged
                             : end == End::kCancelled ? ResultKind::kCancelled
                                                      : ResultKind::kCannotWrite);
      EXPECT_EQ(FreedBlocksHoldingIt(), 0);
      WatchFreedBlocksFor({});
    }
  }
}

// Opens the sources without a buffer of the program's own (the C library's, which is not
// searched), so that what is left is packing's own.
class UnbufferedSources final : public platform::FileSystemWrapper {
 public:
  UnbufferedSources() : FileSystemWrapper(platform::RealFileSystem()) {}
  std::unique_ptr<platform::File> OpenForRead(const std::string& path, platform::Error* error, std::size_t) override {
    return target().OpenForRead(path, error, 0);
  }
};

TEST_F(SealedPlaintextTest, IsWipedWhenItIsPackedDeflatedOnTheWorkersOrStored) {
  // Over several blocks of the deflating workers; the noise alone is stored even when compressed.
  std::string marked;
  while (marked.size() < 5 * 256 * 1024) marked += MarkedPlaintext();
  std::string noise = PatternBytes(3 * 256 * 1024, 5);
  noise.replace(1000, std::strlen(kMarker), kMarker);
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {{"text", marked}, {"noise", noise}};
  UnbufferedSources fs;
  for (const auto& c : cases) {
    const std::string source = MakeFile("packed.txt", c.bytes);
    for (const bool compress : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (compress ? " compressed" : " stored"));
      WatchFreedBlocksFor(kMarker);
      const Result packed =
          EncryptSealed(Context(fs, NoProgress()), {{source, 0}}, PathOf("packed.code"), kPassword, {compress, {1, 8}});
      const int holding = FreedBlocksHoldingIt();
      WatchFreedBlocksFor({});
      ASSERT_EQ(packed, Result());
      EXPECT_EQ(holding, 0);
      std::filesystem::remove(Utf8(PathOf("packed.code")));
    }
  }
}

}  // namespace
}  // namespace tvx::testing
