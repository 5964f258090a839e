/*
 * AES-128 in counter mode, with the software path's S-box and round tables built at compile time.
 * AesInit expands the 16-byte key into 44 round-key words and stores the initial counter;
 * AesEncryptBlock runs one block through EncryptWords. AesCtrApply uses the path chosen once per
 * process, VAES before AES-NI before the table path, and XORs the input with encrypted counter
 * blocks, leaving the advanced counter in the context for the next call. Without TVX_HAVE_X86_AES
 * the hardware entry points run the table path.
 */
#include "engine/cipher/aes.h"

#include "engine/cipher/aes_paths.h"

#include <array>
#include <cstring>

namespace tvx {
namespace {

constexpr std::uint8_t Xtime(std::uint8_t x) {
  // Doubling in GF(2^8): shift left and, when the top bit falls out, reduce by 0x1B; Xtime(0x80) =
  // 0x1B.
  return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0x00));
}

constexpr std::uint8_t GfMul(std::uint8_t a, std::uint8_t b) {
  // Shift-and-add product: each set bit of b adds the current doubling of a, e.g. GfMul(0x80, 3) =
  // 0x80 ^ 0x1B = 0x9B.
  std::uint8_t p = 0;
  while (b) {
    if (b & 1) p ^= a;
    a = Xtime(a);
    b >>= 1;
  }
  return p;
}

constexpr std::uint8_t RotateLeft(std::uint8_t x, int n) {
  return static_cast<std::uint8_t>((x << n) | (x >> (8 - n)));
}

// The S-box: multiplicative inverse in GF(2^8) followed by the affine transform. Walks the
// powers of the generator 3 and its inverse together, so each inverse costs one step.
constexpr std::array<std::uint8_t, 256> MakeSbox() {
  std::array<std::uint8_t, 256> sbox{};
  std::uint8_t p = 1;
  std::uint8_t q = 1;
  do {
    p = static_cast<std::uint8_t>(p ^ Xtime(p));  // p * 3
    // These steps multiply q by the inverse of 3, so q stays the inverse of p while p runs through
    // every nonzero byte and back to 1.
    q = static_cast<std::uint8_t>(q ^ (q << 1));  // q / 3
    q = static_cast<std::uint8_t>(q ^ (q << 2));
    q = static_cast<std::uint8_t>(q ^ (q << 4));
    if (q & 0x80) q ^= 0x09;
    std::uint8_t affine = static_cast<std::uint8_t>(q ^ RotateLeft(q, 1) ^ RotateLeft(q, 2) ^
                                                    RotateLeft(q, 3) ^ RotateLeft(q, 4));
    sbox[p] = static_cast<std::uint8_t>(affine ^ 0x63);
  } while (p != 1);
  // Zero has no inverse and never appears as p; its entry is the affine transform of 0.
  sbox[0] = 0x63;
  return sbox;
}

constexpr std::array<std::uint8_t, 256> kSbox = MakeSbox();

constexpr std::uint32_t RotateRight8(std::uint32_t w) { return (w >> 8) | (w << 24); }

// Te[k][x]: SubBytes, ShiftRows and MixColumns for one input byte in row k, as a column word.
constexpr std::array<std::array<std::uint32_t, 256>, 4> MakeRoundTables() {
  std::array<std::array<std::uint32_t, 256>, 4> te{};
  for (int x = 0; x < 256; ++x) {
    std::uint8_t s = kSbox[x];
    // The column (2s, s, s, 3s); each further table is this word rotated right by a byte, e.g.
    // Te[1] = (3s, 2s, s, s).
    std::uint32_t w = (static_cast<std::uint32_t>(GfMul(s, 2)) << 24) |
                      (static_cast<std::uint32_t>(s) << 16) | (static_cast<std::uint32_t>(s) << 8) |
                      static_cast<std::uint32_t>(GfMul(s, 3));
    for (int k = 0; k < 4; ++k) {
      te[k][x] = w;
      w = RotateRight8(w);
    }
  }
  return te;
}

constexpr auto kTe = MakeRoundTables();
constexpr std::uint8_t kRcon[10] = {0x01, 0x02, 0x04, 0x08, 0x10, 0x20, 0x40, 0x80, 0x1B, 0x36};

inline std::uint32_t LoadBig(const std::uint8_t* p) {
  return (static_cast<std::uint32_t>(p[0]) << 24) | (static_cast<std::uint32_t>(p[1]) << 16) |
         (static_cast<std::uint32_t>(p[2]) << 8) | static_cast<std::uint32_t>(p[3]);
}

inline void StoreBig(std::uint8_t* p, std::uint32_t w) {
  p[0] = static_cast<std::uint8_t>(w >> 24);
  p[1] = static_cast<std::uint8_t>(w >> 16);
  p[2] = static_cast<std::uint8_t>(w >> 8);
  p[3] = static_cast<std::uint8_t>(w);
}

inline std::uint32_t SubWord(std::uint32_t w) {
  return (static_cast<std::uint32_t>(kSbox[w >> 24]) << 24) |
         (static_cast<std::uint32_t>(kSbox[(w >> 16) & 0xFF]) << 16) |
         (static_cast<std::uint32_t>(kSbox[(w >> 8) & 0xFF]) << 8) |
         static_cast<std::uint32_t>(kSbox[w & 0xFF]);
}

inline std::uint32_t FinalWord(std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                               std::uint32_t rk) {
  return ((static_cast<std::uint32_t>(kSbox[a >> 24]) << 24) |
          (static_cast<std::uint32_t>(kSbox[(b >> 16) & 0xFF]) << 16) |
          (static_cast<std::uint32_t>(kSbox[(c >> 8) & 0xFF]) << 8) |
          static_cast<std::uint32_t>(kSbox[d & 0xFF])) ^
         rk;
}

// The 10-round transform on column words, with round keys rk[0..43].
inline void EncryptWords(const std::uint32_t* rk, const std::uint8_t in[16], std::uint8_t out[16]) {
  std::uint32_t s0 = LoadBig(in) ^ rk[0];
  std::uint32_t s1 = LoadBig(in + 4) ^ rk[1];
  std::uint32_t s2 = LoadBig(in + 8) ^ rk[2];
  std::uint32_t s3 = LoadBig(in + 12) ^ rk[3];
  for (int round = 1; round < 10; ++round) {
    const std::uint32_t* k = rk + 4 * round;
    // Taking row k from state word i+k is ShiftRows; each lookup adds that byte's MixColumns
    // column, and the round key is XORed in last.
    std::uint32_t t0 = kTe[0][s0 >> 24] ^ kTe[1][(s1 >> 16) & 0xFF] ^ kTe[2][(s2 >> 8) & 0xFF] ^ kTe[3][s3 & 0xFF] ^ k[0];
    std::uint32_t t1 = kTe[0][s1 >> 24] ^ kTe[1][(s2 >> 16) & 0xFF] ^ kTe[2][(s3 >> 8) & 0xFF] ^ kTe[3][s0 & 0xFF] ^ k[1];
    std::uint32_t t2 = kTe[0][s2 >> 24] ^ kTe[1][(s3 >> 16) & 0xFF] ^ kTe[2][(s0 >> 8) & 0xFF] ^ kTe[3][s1 & 0xFF] ^ k[2];
    std::uint32_t t3 = kTe[0][s3 >> 24] ^ kTe[1][(s0 >> 16) & 0xFF] ^ kTe[2][(s1 >> 8) & 0xFF] ^ kTe[3][s2 & 0xFF] ^ k[3];
    s0 = t0;
    s1 = t1;
    s2 = t2;
    s3 = t3;
  }
  // The tenth round has no MixColumns, so FinalWord uses the S-box alone, with the same row shift
  // and the last key words rk[40..43].
  const std::uint32_t* k = rk + 40;
  StoreBig(out, FinalWord(s0, s1, s2, s3, k[0]));
  StoreBig(out + 4, FinalWord(s1, s2, s3, s0, k[1]));
  StoreBig(out + 8, FinalWord(s2, s3, s0, s1, k[2]));
  StoreBig(out + 12, FinalWord(s3, s0, s1, s2, k[3]));
}

inline void IncrementCounter(std::uint8_t counter[16]) {
  for (int i = 15; i >= 0; --i) {
    // A big-endian carry: ...00 FF becomes ...01 00, and all FF wraps to all zero.
    if (++counter[i] != 0) break;
  }
}

}  // namespace

void AesInit(AesContext& context, const std::uint8_t key[16], const std::uint8_t iv[16]) {
  // The context is cleared whole before the key and counter are written.
  std::memset(static_cast<void*>(&context), 0, sizeof context);
  std::uint32_t* w = context.roundKeys;
  for (int i = 0; i < 4; ++i) w[i] = LoadBig(key + 4 * i);
  for (int i = 4; i < 44; ++i) {
    std::uint32_t temp = w[i - 1];
    if (i % 4 == 0) {
      // Every fourth word gets RotWord, SubWord and a round constant: i = 4 takes kRcon[0] = 0x01,
      // i = 40 takes kRcon[9] = 0x36.
      temp = SubWord((temp << 8) | (temp >> 24)) ^ (static_cast<std::uint32_t>(kRcon[i / 4 - 1]) << 24);
    }
    w[i] = w[i - 4] ^ temp;
  }
  // The IV is the first counter block; each CTR call advances it.
  std::memcpy(context.counter, iv, 16);
}

void AesEncryptBlock(const AesContext& context, const std::uint8_t in[16], std::uint8_t out[16]) {
  EncryptWords(context.roundKeys, in, out);
}

namespace detail {

#ifndef TVX_HAVE_X86_AES
// Without the hardware unit only the table path exists.
bool HardwareAesSupported(AesPath) { return false; }
// Without the hardware unit these entry points still work by running the table path.
void AesCtrApplyAesNi(AesContext& context, std::uint8_t* output, const std::uint8_t* input, std::int32_t length) {
  AesCtrApplyTable(context, output, input, length);
}
void AesCtrApplyVaes(AesContext& context, std::uint8_t* output, const std::uint8_t* input, std::int32_t length) {
  AesCtrApplyTable(context, output, input, length);
}
#else
bool HardwareAesSupported(AesPath path);
#endif

bool AesPathAvailable(AesPath path) { return path == AesPath::kTable || HardwareAesSupported(path); }

AesPath PreferredAesPath() {
  // Chosen on the first call and kept for the whole process: VAES before AES-NI before the table
  // path.
  static const AesPath preferred = AesPathAvailable(AesPath::kVaes)    ? AesPath::kVaes
                                   : AesPathAvailable(AesPath::kAesNi) ? AesPath::kAesNi
                                                                       : AesPath::kTable;
  return preferred;
}

void AesCtrApplyWith(AesPath path, AesContext& context, std::uint8_t* output, const std::uint8_t* input,
                     std::int32_t length) {
  switch (path) {
    case AesPath::kVaes: return AesCtrApplyVaes(context, output, input, length);
    case AesPath::kAesNi: return AesCtrApplyAesNi(context, output, input, length);
    case AesPath::kTable: return AesCtrApplyTable(context, output, input, length);
  }
}

void AesCtrApplyTable(AesContext& context, std::uint8_t* output, const std::uint8_t* input,
                      std::int32_t length) {
  // Zero or negative lengths leave the output and the counter untouched.
  if (length <= 0) return;
  std::uint32_t rk[44];
  std::memcpy(rk, context.roundKeys, sizeof rk);
  std::uint8_t counter[16];
  std::memcpy(counter, context.counter, 16);
  // A partial block counts as a whole one: length 20 gives 2 blocks, and the counter advances by
  // 2.
  const std::int32_t blocks = length / 16 + (length % 16 != 0 ? 1 : 0);
  std::uint8_t keystream[16];
  for (std::int32_t j = 0; j < blocks; ++j) {
    EncryptWords(rk, counter, keystream);
    for (int b = 0; b < 16; ++b) output[16 * j + b] = static_cast<std::uint8_t>(input[16 * j + b] ^ keystream[b]);
    IncrementCounter(counter);
  }
  // The advanced counter goes back into the context so the next call continues the keystream.
  std::memcpy(context.counter, counter, 16);
}

}  // namespace detail

void AesCtrApply(AesContext& context, std::uint8_t* output, const std::uint8_t* input,
                 std::int32_t length) {
  detail::AesCtrApplyWith(detail::PreferredAesPath(), context, output, input, length);
}

}  // namespace tvx
