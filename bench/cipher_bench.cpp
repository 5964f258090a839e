// Throughput of each counter-mode keystream path on the 4096-byte chunks the operations feed it,
// and of the sealed format's chunks (XChaCha20-Poly1305) at several sizes and on a pool of
// workers: the floor of each format's decrypt.
// Run: build/release/bench/cipher_bench (reports bytes_per_second per path).
#include <benchmark/benchmark.h>

#include <sodium.h>

#include <atomic>
#include <vector>

#include "engine/cipher/aes.h"
#include "engine/cipher/aes_paths.h"
#include "engine/cipher/key_derivation.h"
#include "engine/sealed/format.h"
#include "engine/sealed/worker_pool.h"

namespace {

using tvx::detail::AesPath;

void CtrOnChunks(benchmark::State& state, AesPath path) {
  if (!tvx::detail::AesPathAvailable(path)) {
    state.SkipWithError("path not available on this processor");
    return;
  }
  tvx::KeyAndIv keys = tvx::DeriveKeyAndIv("benchmark");
  tvx::AesContext context;
  tvx::AesInit(context, keys.key.data(), keys.iv.data());
  std::vector<std::uint8_t> buffer(4096, 0x5A);
  for (auto _ : state) {
    tvx::detail::AesCtrApplyWith(path, context, buffer.data(), buffer.data(),
                                 static_cast<std::int32_t>(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}

void BM_CtrTable4096(benchmark::State& state) { CtrOnChunks(state, AesPath::kTable); }
void BM_CtrAesNi4096(benchmark::State& state) { CtrOnChunks(state, AesPath::kAesNi); }
void BM_CtrVaes4096(benchmark::State& state) { CtrOnChunks(state, AesPath::kVaes); }
// What AesCtrApply itself picks on this machine.
void BM_AesCtrApply4096(benchmark::State& state) { CtrOnChunks(state, tvx::detail::PreferredAesPath()); }

// Opening one sealed chunk of range(0) bytes after another on one core: what the chunk size costs
// (a tag and a nonce setup per chunk).
void BM_SealedChunkOpen(benchmark::State& state) {
  if (sodium_init() < 0) {
    state.SkipWithError("libsodium did not start");
    return;
  }
  const auto size = static_cast<std::size_t>(state.range(0));
  std::uint8_t key[tvx::kKeySize];
  randombytes_buf(key, sizeof key);
  tvx::ChunkKey chunkKey;
  chunkKey.key = key;
  std::vector<std::uint8_t> plain(size, 0x5A);
  std::vector<std::uint8_t> sealed(size + tvx::kAeadTagSize);
  tvx::SealChunk(chunkKey, 7, false, plain.data(), plain.size(), sealed.data());
  for (auto _ : state) {
    if (!tvx::OpenChunk(chunkKey, 7, false, sealed.data(), sealed.size(), plain.data())) {
      state.SkipWithError("a chunk did not open");
      return;
    }
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(size));
}

// Opening batches of 64 KiB chunks (1 MiB per worker) on a pool of range(0) workers, as a sealed
// decrypt does, without the file.
void BM_SealedChunksOnPool(benchmark::State& state) {
  if (sodium_init() < 0) {
    state.SkipWithError("libsodium did not start");
    return;
  }
  const auto workers = static_cast<unsigned>(state.range(0));
  tvx::WorkerPool pool(workers);
  const std::size_t chunks = workers * 16;
  std::uint8_t key[tvx::kKeySize];
  randombytes_buf(key, sizeof key);
  tvx::ChunkKey chunkKey;
  chunkKey.key = key;
  std::vector<std::uint8_t> plain(chunks * tvx::kSealedChunk, 0x5A);
  std::vector<std::uint8_t> sealed(chunks * tvx::kSealedChunkSealed);
  for (std::size_t i = 0; i < chunks; ++i) {
    tvx::SealChunk(chunkKey, i, false, plain.data() + i * tvx::kSealedChunk, tvx::kSealedChunk,
                   sealed.data() + i * tvx::kSealedChunkSealed);
  }
  std::atomic<bool> failed{false};
  for (auto _ : state) {
    pool.Start(chunks, [&](std::size_t i) {
      if (!tvx::OpenChunk(chunkKey, i, false, sealed.data() + i * tvx::kSealedChunkSealed, tvx::kSealedChunkSealed,
                          plain.data() + i * tvx::kSealedChunk)) {
        failed = true;
      }
    });
    pool.Wait();
  }
  if (failed) state.SkipWithError("a chunk did not open");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(plain.size()));
}

BENCHMARK(BM_CtrTable4096);
BENCHMARK(BM_CtrAesNi4096);
BENCHMARK(BM_CtrVaes4096);
BENCHMARK(BM_AesCtrApply4096);
BENCHMARK(BM_SealedChunkOpen)->Arg(16 << 10)->Arg(64 << 10)->Arg(256 << 10)->Arg(1 << 20);
BENCHMARK(BM_SealedChunksOnPool)->Arg(1)->Arg(2)->Arg(4)->Arg(8)->UseRealTime();

}  // namespace
