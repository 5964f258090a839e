// Counter mode with the x86-64 AES instructions: AES-NI eight blocks at a time, and VAES with
// two blocks per 256-bit register where the processor has it. Round keys come from the portable
// key schedule, so both paths share one expansion.
#include <cpuid.h>
#include <immintrin.h>

#include <cstring>

#include "engine/cipher/aes_paths.h"

namespace tvx::detail {
namespace {

// The schedule stores each round key as four big-endian words; the instructions want its bytes.
struct RoundKeyBytes {
  __m128i k[11];
};

__attribute__((target("sse4.1,aes"))) RoundKeyBytes LoadRoundKeys(const AesContext& context) {
  RoundKeyBytes out;
  for (int r = 0; r < 11; ++r) {
    std::uint8_t bytes[16];
    for (int i = 0; i < 4; ++i) {
      std::uint32_t w = context.roundKeys[4 * r + i];
      bytes[4 * i] = static_cast<std::uint8_t>(w >> 24);
      bytes[4 * i + 1] = static_cast<std::uint8_t>(w >> 16);
      bytes[4 * i + 2] = static_cast<std::uint8_t>(w >> 8);
      bytes[4 * i + 3] = static_cast<std::uint8_t>(w);
    }
    out.k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes));
  }
  return out;
}

// The 128-bit big-endian counter as two native halves.
struct Counter {
  std::uint64_t hi, lo;
};

Counter LoadCounter(const std::uint8_t bytes[16]) {
  Counter c{0, 0};
  for (int i = 0; i < 8; ++i) c.hi = (c.hi << 8) | bytes[i];
  for (int i = 8; i < 16; ++i) c.lo = (c.lo << 8) | bytes[i];
  return c;
}

void StoreCounter(const Counter& c, std::uint8_t bytes[16]) {
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<std::uint8_t>(c.hi >> (56 - 8 * i));
  for (int i = 0; i < 8; ++i) bytes[8 + i] = static_cast<std::uint8_t>(c.lo >> (56 - 8 * i));
}

// Returns the counter block and advances; all 0xFF wraps to all zero.
__attribute__((target("sse4.1,aes"))) inline __m128i NextBlock(Counter& c) {
  __m128i block = _mm_set_epi64x(static_cast<long long>(__builtin_bswap64(c.lo)),
                                 static_cast<long long>(__builtin_bswap64(c.hi)));
  if (++c.lo == 0) ++c.hi;
  return block;
}

__attribute__((target("sse4.1,aes"))) inline __m128i EncryptOne(const RoundKeyBytes& rk, __m128i b) {
  b = _mm_xor_si128(b, rk.k[0]);
  for (int r = 1; r < 10; ++r) b = _mm_aesenc_si128(b, rk.k[r]);
  return _mm_aesenclast_si128(b, rk.k[10]);
}

// Whole blocks from `done` onwards, one at a time.
__attribute__((target("sse4.1,aes"))) void FinishBlocks(const RoundKeyBytes& rk, Counter& c,
                                                       std::uint8_t* output, const std::uint8_t* input,
                                                       std::int32_t done, std::int32_t blocks) {
  for (std::int32_t j = done; j < blocks; ++j) {
    __m128i ks = EncryptOne(rk, NextBlock(c));
    __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(input + 16 * j));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 16 * j), _mm_xor_si128(in, ks));
  }
}

std::int32_t BlockCount(std::int32_t length) { return length / 16 + (length % 16 != 0 ? 1 : 0); }

}  // namespace

__attribute__((target("sse4.1,aes"))) void AesCtrApplyAesNi(AesContext& context, std::uint8_t* output,
                                                           const std::uint8_t* input, std::int32_t length) {
  if (length <= 0) return;
  const RoundKeyBytes rk = LoadRoundKeys(context);
  Counter c = LoadCounter(context.counter);
  const std::int32_t blocks = BlockCount(length);
  constexpr int kLanes = 8;
  std::int32_t j = 0;
  for (; j + kLanes <= blocks; j += kLanes) {
    __m128i b[kLanes];
    for (int i = 0; i < kLanes; ++i) b[i] = _mm_xor_si128(NextBlock(c), rk.k[0]);
    for (int r = 1; r < 10; ++r) {
      for (int i = 0; i < kLanes; ++i) b[i] = _mm_aesenc_si128(b[i], rk.k[r]);
    }
    for (int i = 0; i < kLanes; ++i) {
      b[i] = _mm_aesenclast_si128(b[i], rk.k[10]);
      const std::uint8_t* src = input + 16 * (j + i);
      __m128i in = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(output + 16 * (j + i)), _mm_xor_si128(in, b[i]));
    }
  }
  FinishBlocks(rk, c, output, input, j, blocks);
  StoreCounter(c, context.counter);
}

__attribute__((target("avx2,vaes,sse4.1,aes"))) void AesCtrApplyVaes(AesContext& context, std::uint8_t* output,
                                                                    const std::uint8_t* input,
                                                                    std::int32_t length) {
  if (length <= 0) return;
  const RoundKeyBytes rk = LoadRoundKeys(context);
  __m256i rk2[11];
  for (int r = 0; r < 11; ++r) rk2[r] = _mm256_broadcastsi128_si256(rk.k[r]);
  Counter c = LoadCounter(context.counter);
  const std::int32_t blocks = BlockCount(length);
  constexpr int kRegisters = 4;  // two blocks per register: eight blocks in flight
  std::int32_t j = 0;
  for (; j + 2 * kRegisters <= blocks; j += 2 * kRegisters) {
    __m256i b[kRegisters];
    for (int i = 0; i < kRegisters; ++i) {
      __m128i first = NextBlock(c);
      __m128i second = NextBlock(c);
      b[i] = _mm256_xor_si256(_mm256_set_m128i(second, first), rk2[0]);
    }
    for (int r = 1; r < 10; ++r) {
      for (int i = 0; i < kRegisters; ++i) b[i] = _mm256_aesenc_epi128(b[i], rk2[r]);
    }
    for (int i = 0; i < kRegisters; ++i) {
      b[i] = _mm256_aesenclast_epi128(b[i], rk2[10]);
      const std::uint8_t* src = input + 16 * (j + 2 * i);
      __m256i in = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(src));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(output + 16 * (j + 2 * i)), _mm256_xor_si256(in, b[i]));
    }
  }
  FinishBlocks(rk, c, output, input, j, blocks);
  StoreCounter(c, context.counter);
}

bool HardwareAesSupported(AesPath path) {
  __builtin_cpu_init();
  bool aes = __builtin_cpu_supports("aes") && __builtin_cpu_supports("sse4.1");
  if (path == AesPath::kAesNi) return aes;
  if (path == AesPath::kVaes) {
    // Not every compiler knows "vaes" as a feature name: ask the processor (leaf 7, ECX bit 9).
    unsigned a = 0, b = 0, c = 0, d = 0;
    bool vaes = __get_cpuid_count(7, 0, &a, &b, &c, &d) && (c & (1u << 9)) != 0;
    return aes && vaes && __builtin_cpu_supports("avx2");
  }
  return false;
}

}  // namespace tvx::detail
