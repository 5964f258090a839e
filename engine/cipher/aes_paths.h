// The implementations behind AesCtrApply: the portable table-driven transform and, on x86-64
// processors with AES instructions, a hardware path with several blocks in flight. Both give
// identical bytes; AesCtrApply picks the hardware path when the processor has it.
#pragma once

#include <cstdint>

#include "engine/cipher/aes.h"

namespace tvx::detail {

enum class AesPath { kTable, kAesNi, kVaes };

// True when the processor can run `path` (kTable always).
bool AesPathAvailable(AesPath path);
// The path AesCtrApply uses on this machine.
AesPath PreferredAesPath();

// AesCtrApply through one path; `path` must be available.
void AesCtrApplyTable(AesContext& context, std::uint8_t* output, const std::uint8_t* input,
                      std::int32_t length);
void AesCtrApplyAesNi(AesContext& context, std::uint8_t* output, const std::uint8_t* input,
                      std::int32_t length);
void AesCtrApplyVaes(AesContext& context, std::uint8_t* output, const std::uint8_t* input,
                     std::int32_t length);
void AesCtrApplyWith(AesPath path, AesContext& context, std::uint8_t* output,
                     const std::uint8_t* input, std::int32_t length);

}  // namespace tvx::detail
