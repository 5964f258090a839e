// The CRC-32 that ZIP items carry (the one of zlib's crc32), computed with libdeflate's, which
// folds with carry-less multiplication where the processor has it: some five times zlib's speed
// here, which a stored item of incompressible data, checksummed byte for byte, mostly spends.
#pragma once

#include <cstddef>
#include <cstdint>

namespace tvx::staging {

// The CRC-32 of `size` bytes at `data` continued from `crc` (0 to start), as zlib's crc32 gives.
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

}  // namespace tvx::staging
