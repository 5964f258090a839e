/*
 * Hands the running CRC-32 to libdeflate, continuing from crc.
 */
#include "staging/crc32.h"

#include <libdeflate.h>

namespace tvx::staging {

std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size) {
  return libdeflate_crc32(crc, data, size);
}

}  // namespace tvx::staging
