// Throughput of each counter-mode keystream path on the 4096-byte chunks the operations feed it,
// and of the sealed format's data stream (libsodium's secret stream) on its chunks: the floor of
// each format's decrypt.
// Run: build/release/bench/cipher_bench (reports bytes_per_second per path).
#include <benchmark/benchmark.h>

#include <sodium.h>

#include <vector>

#include "engine/cipher/aes.h"
#include "engine/cipher/aes_paths.h"
#include "engine/cipher/key_derivation.h"
#include "engine/sealed/format.h"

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

// Opening one sealed chunk after another, as a sealed decrypt does.
void BM_SealedStreamPull(benchmark::State& state) {
  if (sodium_init() < 0) {
    state.SkipWithError("libsodium did not start");
    return;
  }
  unsigned char key[crypto_secretstream_xchacha20poly1305_KEYBYTES];
  crypto_secretstream_xchacha20poly1305_keygen(key);
  std::vector<unsigned char> plain(tvx::kSealedChunk, 0x5A);
  std::vector<unsigned char> sealed(plain.size() + crypto_secretstream_xchacha20poly1305_ABYTES);
  unsigned char header[crypto_secretstream_xchacha20poly1305_HEADERBYTES];
  crypto_secretstream_xchacha20poly1305_state push, pull;
  crypto_secretstream_xchacha20poly1305_init_push(&push, header, key);
  crypto_secretstream_xchacha20poly1305_init_pull(&pull, header, key);
  for (auto _ : state) {
    // Sealing the next chunk is not part of what is measured.
    state.PauseTiming();
    crypto_secretstream_xchacha20poly1305_push(&push, sealed.data(), nullptr, plain.data(), plain.size(), nullptr, 0, 0);
    state.ResumeTiming();
    if (crypto_secretstream_xchacha20poly1305_pull(&pull, plain.data(), nullptr, nullptr, sealed.data(), sealed.size(),
                                                   nullptr, 0) != 0) {
      state.SkipWithError("a chunk did not open");
      return;
    }
    benchmark::DoNotOptimize(plain.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(plain.size()));
}

BENCHMARK(BM_CtrTable4096);
BENCHMARK(BM_CtrAesNi4096);
BENCHMARK(BM_CtrVaes4096);
BENCHMARK(BM_AesCtrApply4096);
BENCHMARK(BM_SealedStreamPull);

}  // namespace
