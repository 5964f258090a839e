// The sealed format's chunks on a pool of workers: every task of a batch runs once, and chunks
// sealed by any number of workers come back whole and in order, at the lengths that matter (empty,
// one chunk, around a batch's end, several batches), whoever opens them; a range opens only its
// chunks; an entry read and written at positions on real files comes out whole, or is refused
// where it is damaged.
// Run under TSan too (scripts/test.sh).
#include <gtest/gtest.h>

#include <atomic>
#include <set>
#include <string>
#include <vector>

#include "engine/sealed/chunks.h"
#include "engine/sealed/worker_pool.h"
#include "support/memory_file_system.h"
#include "support/temp_dir.h"

namespace tvx::testing {
namespace {

TEST(WorkerPoolTest, RunsEveryTaskOfEachBatchOnceWhateverTheWorkers) {
  for (unsigned workers : {1u, 3u, 8u}) {
    WorkerPool pool(workers);
    EXPECT_EQ(pool.size(), workers);
    for (std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{100}}) {
      std::vector<std::atomic<int>> runs(count);
      pool.Start(count, [&](std::size_t i) { runs[i].fetch_add(1); });
      pool.Wait();
      for (std::size_t i = 0; i < count; ++i) EXPECT_EQ(runs[i].load(), 1) << workers << " workers, task " << i;
    }
    pool.Wait();  // with nothing started: returns at once
  }
}

std::string Pattern(std::size_t size) {
  std::string bytes(size, '\0');
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 4099) & 0xFF);
  return bytes;
}

class SealedChunksTest : public ::testing::Test {
 protected:
  ChunkKey Key() const {
    ChunkKey key;
    key.key = key_;
    key.binding.fill(7);
    for (std::size_t i = 0; i < kNoncePrefixSize; ++i) key.noncePrefix[i] = static_cast<std::uint8_t>(i);
    return key;
  }
  // Seals `plain` with `workers` workers (0: none) and returns the sealed bytes.
  std::string SealWith(const std::string& plain, unsigned workers, std::size_t piece) {
    std::unique_ptr<WorkerPool> pool = workers ? std::make_unique<WorkerPool>(workers) : nullptr;
    std::unique_ptr<platform::File> out = static_cast<platform::FileSystem&>(fs_).Create("/sealed");
    ChunkWriter writer(pool.get(), Key(), *out);
    for (std::size_t at = 0; at < plain.size(); at += piece) {
      EXPECT_TRUE(writer.Add(reinterpret_cast<const std::uint8_t*>(plain.data()) + at, std::min(piece, plain.size() - at)));
    }
    EXPECT_TRUE(writer.Finish());
    EXPECT_EQ(writer.dataSize(), plain.size());
    EXPECT_EQ(writer.length(), StreamLengthFor(plain.size()));
    EXPECT_TRUE(out->Close());
    return *fs_.GetFile("/sealed");
  }
  // Opens chunks [first, end) of `sealed` with `workers` workers; the plaintext, or the failure.
  Result OpenWith(const std::string& sealed, std::uint64_t dataSize, unsigned workers, std::uint64_t first,
                  std::uint64_t end, std::string* plain) {
    fs_.SetFile("/in", sealed);
    std::unique_ptr<platform::File> in = static_cast<platform::FileSystem&>(fs_).OpenForRead("/in");
    std::unique_ptr<WorkerPool> pool = workers ? std::make_unique<WorkerPool>(workers) : nullptr;
    std::atomic<unsigned char> never{0};
    return OpenChunks(
        pool.get(), *in, "/in", {Key(), dataSize, 0}, first, end,
        [&](std::span<const std::uint8_t>, std::span<const std::uint8_t> bytes) {
          plain->append(bytes.begin(), bytes.end());
          return Result::Ok();
        },
        CancelToken(never), nullptr);
  }

  MemoryFileSystem fs_;
  std::uint8_t key_[kKeySize] = {1, 2, 3};
};

TEST_F(SealedChunksTest, ChunksSealedByAnyPoolOpenWithAnyOtherAtEveryLength) {
  // With 3 workers a batch is 48 chunks.
  const std::size_t batch = 3 * kSealedIoBlock;
  const std::size_t lengths[] = {0, 1, kSealedChunk, kSealedChunk + 1, batch - 1, batch, batch + 1,
                                 2 * batch + kSealedChunk / 2};
  for (std::size_t length : lengths) {
    SCOPED_TRACE(length);
    const std::string plain = Pattern(length);
    const std::string alone = SealWith(plain, 0, 1000);
    for (unsigned workers : {1u, 3u, 8u}) {
      // The same key, nonces and plaintext seal to the same bytes, in whatever pieces they came.
      EXPECT_EQ(SealWith(plain, workers, workers == 3 ? plain.size() + 1 : 65537), alone) << workers;
      std::string opened;
      ASSERT_EQ(OpenWith(alone, length, workers, 0, ChunkCount(length), &opened), Result()) << workers;
      EXPECT_EQ(opened, plain) << workers;
    }
  }
}

TEST_F(SealedChunksTest, ARangeOrADamagedChunkIsFoundByItsIndex) {
  const std::size_t length = 100 * kSealedChunk + 5;
  const std::string plain = Pattern(length);
  const std::string sealed = SealWith(plain, 4, 1 << 20);
  std::string part;
  const std::int64_t before = SealedChunksOpened();
  ASSERT_EQ(OpenWith(sealed, length, 4, 70, 101, &part), Result());
  EXPECT_EQ(SealedChunksOpened() - before, 31);
  EXPECT_EQ(part, plain.substr(70 * kSealedChunk));

  std::string damaged = sealed;
  damaged[static_cast<std::size_t>(ChunkOffset(80)) + 3] ^= 1;
  std::string upTo;
  EXPECT_EQ(OpenWith(damaged, length, 4, 0, 101, &upTo).kind(), ResultKind::kDamaged);
  // What came out is whole batches before the damaged one: 64 chunks with 4 workers.
  EXPECT_EQ(upTo, plain.substr(0, 64 * kSealedChunk));
  // A data size that makes another chunk the last moves the last-chunk mark: nothing opens there.
  std::string shorter;
  EXPECT_EQ(OpenWith(sealed.substr(0, static_cast<std::size_t>(ChunkOffset(50))), 50 * kSealedChunk, 4, 0, 50, &shorter).kind(),
            ResultKind::kDamaged);
}

TEST_F(SealedChunksTest, ASinkFailureOrACancelStopsTheRunAtTheBatchItCameIn) {
  // With 2 workers a batch is 32 chunks: ten batches, handed on by a thread of their own.
  const std::size_t length = 10 * 2 * kSealedIoBlock;
  const std::string plain = Pattern(length);
  fs_.SetFile("/in", SealWith(plain, 2, 1 << 20));
  WorkerPool pool(2);
  std::atomic<unsigned char> flag{0};
  struct Case {
    const char* name;
    int failAt;    // the call that fails, or -1
    int cancelAt;  // the call during which a cancel comes, or -1
    ResultKind expected;
  };
  for (const Case& c : {Case{"failure", 3, -1, ResultKind::kCannotWrite}, Case{"cancel", -1, 4, ResultKind::kCancelled},
                        Case{"failure at the last", 9, -1, ResultKind::kCannotWrite}}) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<platform::File> in = static_cast<platform::FileSystem&>(fs_).OpenForRead("/in");
    std::string out;
    int calls = 0;
    const Result result = OpenChunks(
        &pool, *in, "/in", {Key(), length, 0}, 0, ChunkCount(length),
        [&](std::span<const std::uint8_t>, std::span<const std::uint8_t> bytes) {
          const int call = calls++;
          if (call == c.cancelAt) flag.store(1);
          if (call == c.failAt) return Result::Failure(ResultKind::kCannotWrite, "/out");
          out.append(bytes.begin(), bytes.end());
          return Result::Ok();
        },
        CancelToken(flag), nullptr);
    flag.store(0);
    EXPECT_EQ(result.kind(), c.expected);
    // The sink is not called after the batch that failed or during which the cancel came.
    const int last = c.failAt >= 0 ? c.failAt : c.cancelAt;
    EXPECT_EQ(calls, last + 1);
    const std::size_t kept = static_cast<std::size_t>(c.failAt >= 0 ? last : last + 1) * 2 * kSealedIoBlock;
    EXPECT_EQ(out, plain.substr(0, kept));
  }
}

#ifndef _WIN32
// Reads and writes at positions are what the real files of POSIX systems give.
TEST_F(SealedChunksTest, AnEntryWrittenAtItsPositionsComesOutWholeOrIsRefusedAtItsDamage) {
  TempDir dir;
  platform::FileSystem& real = platform::RealFileSystem();
  std::atomic<unsigned char> flag{0};
  // Writes a new file from `sealed` (`length` bytes of plaintext) with `workers` workers: the
  // result (nullopt: not at positions) and what the file then holds.
  auto fill = [&](const std::string& sealed, std::size_t length, unsigned workers, std::string* written) {
    WriteFile(dir.File("in"), sealed);
    std::unique_ptr<platform::File> in = real.OpenForRead(dir.File("in"));
    std::unique_ptr<platform::File> out = real.Create(dir.File("out"));
    EXPECT_TRUE(in && out);
    WorkerPool pool(workers);
    std::optional<Result> result =
        OpenChunksAtPositions(&pool, *in, "in", {Key(), length, 0}, *out, "out", CancelToken(flag), nullptr);
    if (result && result->ok()) {
      EXPECT_EQ(out->Tell(), static_cast<std::int64_t>(length));
    }
    EXPECT_TRUE(out->Close());
    *written = ReadFile(dir.File("out"));
    return result;
  };

  // With 2 workers a batch is 2 MiB.
  const std::size_t batch = 2 * kSealedIoBlock;
  for (std::size_t length : {batch + 1, 4 * batch, 9 * batch + batch / 2 + 5}) {
    SCOPED_TRACE(length);
    const std::string plain = Pattern(length);
    const std::string sealed = SealWith(plain, 2, 1 << 20);
    std::string written;
    const std::int64_t before = SealedChunksOpened();
    const std::optional<Result> result = fill(sealed, length, 2, &written);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Result());
    EXPECT_EQ(written, plain);
    EXPECT_EQ(SealedChunksOpened() - before, static_cast<std::int64_t>(ChunkCount(length)));
  }

  const std::size_t length = 8 * batch + 3 * kSealedChunk + 17;
  const std::string sealed = SealWith(Pattern(length), 2, 1 << 20);
  std::string damaged = sealed;
  damaged[static_cast<std::size_t>(ChunkOffset(140)) + 9] ^= 1;  // in the fifth batch
  std::string written;
  struct Refusal {
    const char* what;
    std::string sealed;
    bool cancel;
    ResultKind expected;
  };
  for (const Refusal& r : {Refusal{"a flipped byte", damaged, false, ResultKind::kDamaged},
                           Refusal{"cut inside the last chunk", sealed.substr(0, sealed.size() - 100), false,
                                   ResultKind::kDamaged},
                           Refusal{"the last chunk dropped", sealed.substr(0, static_cast<std::size_t>(ChunkOffset(ChunkCount(length) - 1))), false,
                                   ResultKind::kDamaged},
                           Refusal{"a cancel", sealed, true, ResultKind::kCancelled}}) {
    SCOPED_TRACE(r.what);
    flag.store(r.cancel ? 1 : 0);
    const std::optional<Result> result = fill(r.sealed, length, 2, &written);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(result->kind(), r.expected);
  }
  flag.store(0);

  // An entry of one batch, and a file without positions, are left alone.
  EXPECT_FALSE(fill(SealWith(Pattern(batch / 4), 2, 1 << 20), batch / 4, 2, &written).has_value());
  EXPECT_EQ(written, "");
  fs_.SetFile("/in", sealed);
  std::unique_ptr<platform::File> in = static_cast<platform::FileSystem&>(fs_).OpenForRead("/in");
  std::unique_ptr<platform::File> out = real.Create(dir.File("out"));
  WorkerPool pool(2);
  EXPECT_FALSE(OpenChunksAtPositions(&pool, *in, "/in", {Key(), length, 0}, *out, "out", CancelToken(flag), nullptr));
  EXPECT_EQ(out->Size(), 0);
}

// Sealing from positions gives the very bytes that adding the data in pieces gives, and says so
// when the file ends before its size.
TEST_F(SealedChunksTest, AFileSealedFromItsPositionsMatchesItsPiecesOrIsNamedChanged) {
  TempDir dir;
  platform::FileSystem& real = platform::RealFileSystem();
  std::atomic<unsigned char> flag{0};
  WorkerPool pool(2);
  // Seals `size` bytes of the file holding `bytes`: the result (nullopt: not from positions) and
  // what was written.
  auto seal = [&](const std::string& bytes, std::size_t size, std::string* sealed) {
    WriteFile(dir.File("in"), bytes);
    std::unique_ptr<platform::File> in = real.OpenForRead(dir.File("in"));
    std::unique_ptr<platform::File> out = static_cast<platform::FileSystem&>(fs_).Create("/out");
    std::optional<Result> result;
    {
      ChunkWriter writer(&pool, Key(), *out);
      result = writer.SealFrom(*in, size, "in", "/out", CancelToken(flag), nullptr);
      if (result && result->ok()) {
        EXPECT_EQ(writer.dataSize(), size);
        EXPECT_EQ(writer.length(), StreamLengthFor(size));
      }
    }
    EXPECT_TRUE(out->Close());
    *sealed = *fs_.GetFile("/out");
    return result;
  };
  // With 2 workers a batch is 2 MiB.
  const std::size_t batch = 2 * kSealedIoBlock;
  for (std::size_t length : {batch + 1, 3 * batch, 5 * batch + kSealedChunk / 3}) {
    SCOPED_TRACE(length);
    const std::string plain = Pattern(length);
    std::string sealed;
    const std::optional<Result> result = seal(plain, length, &sealed);
    ASSERT_TRUE(result.has_value());
    EXPECT_EQ(*result, Result());
    EXPECT_TRUE(sealed == SealWith(plain, 0, 1 << 20));
  }
  const std::size_t length = 3 * batch + 5;
  const std::string plain = Pattern(length);
  std::string sealed;
  EXPECT_EQ(seal(plain.substr(0, length - 6), length, &sealed)->kind(), ResultKind::kSourceChanged);
  EXPECT_EQ(seal(plain.substr(0, batch), length, &sealed)->kind(), ResultKind::kSourceChanged);
  flag.store(1);
  EXPECT_EQ(seal(plain, length, &sealed)->kind(), ResultKind::kCancelled);
  flag.store(0);
  // One batch, or a file without positions: left to Add and Finish.
  EXPECT_FALSE(seal(plain.substr(0, batch), batch, &sealed).has_value());
  EXPECT_EQ(sealed, "");
  fs_.SetFile("/in", plain);
  std::unique_ptr<platform::File> in = static_cast<platform::FileSystem&>(fs_).OpenForRead("/in");
  std::unique_ptr<platform::File> out = static_cast<platform::FileSystem&>(fs_).Create("/out");
  ChunkWriter writer(&pool, Key(), *out);
  EXPECT_FALSE(writer.SealFrom(*in, length, "/in", "/out", CancelToken(flag), nullptr).has_value());
}
#endif

}  // namespace
}  // namespace tvx::testing
