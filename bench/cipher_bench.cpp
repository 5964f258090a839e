// Throughput of each counter-mode keystream path on the 4096-byte chunks the operations feed it.
// Run: build/release/bench/cipher_bench (reports bytes_per_second per path).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/aes.h"
#include "engine/aes_paths.h"
#include "engine/key_derivation.h"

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

BENCHMARK(BM_CtrTable4096);
BENCHMARK(BM_CtrAesNi4096);
BENCHMARK(BM_CtrVaes4096);
BENCHMARK(BM_AesCtrApply4096);

}  // namespace
