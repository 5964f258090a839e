#include "staging/wiped_zlib.h"

#include <cstddef>
#include <cstdlib>

#include "platform/secrets.h"

namespace tvx::staging {
namespace {

// Each block keeps its size in front of it, so that it can be wiped whole.
voidpf WipedAlloc(voidpf, uInt items, uInt size) {
  const std::size_t bytes = std::size_t{items} * size;
  auto* block = static_cast<std::max_align_t*>(std::malloc(sizeof(std::max_align_t) + bytes));
  if (!block) return Z_NULL;
  *reinterpret_cast<std::size_t*>(block) = bytes;
  return block + 1;
}

void WipedFree(voidpf, voidpf address) {
  std::max_align_t* block = static_cast<std::max_align_t*>(address) - 1;
  tvx::platform::WipeMemory(address, *reinterpret_cast<std::size_t*>(block));
  std::free(block);
}

}  // namespace

void UseWipedMemory(z_stream& z) {
  z.zalloc = WipedAlloc;
  z.zfree = WipedFree;
}

}  // namespace tvx::staging
