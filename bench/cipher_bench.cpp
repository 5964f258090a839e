// Throughput of the counter-mode keystream on the 4096-byte chunks the operations feed it.
// Run: build/release/bench/cipher_bench (reports bytes_per_second).
#include <benchmark/benchmark.h>

#include <vector>

#include "engine/aes.h"
#include "engine/key_derivation.h"

namespace {

void BM_AesCtrApply4096(benchmark::State& state) {
  tvx::KeyAndIv keys = tvx::DeriveKeyAndIv("benchmark");
  tvx::AesContext context;
  tvx::AesInit(context, keys.key.data(), keys.iv.data());
  std::vector<std::uint8_t> buffer(4096, 0x5A);
  for (auto _ : state) {
    tvx::AesCtrApply(context, buffer.data(), buffer.data(), static_cast<std::int32_t>(buffer.size()));
    benchmark::DoNotOptimize(buffer.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * 4096);
}
BENCHMARK(BM_AesCtrApply4096);

}  // namespace
