// zlib's own buffers hold plaintext (a deflater's window keeps the last 32 KiB of it): streams
// set up here wipe each buffer when zlib frees it. Private to staging; thread-safe.
#pragma once

#include <zlib.h>

namespace tvx::staging {

// Makes `z` (before its deflateInit or inflateInit) allocate through the wiping allocator.
void UseWipedMemory(z_stream& z);

}  // namespace tvx::staging
