// How the C library's allocator treats freed memory. Packing many small files allocates and frees
// the same few hundred KiB per file (zlib's state, an archive's stream buffer); left alone, glibc
// hands that memory back to the system after each file and faults it in again for the next, which
// costs more than compressing a small file does. Process-wide; safe to call from any thread.
#pragma once

namespace tvx::platform {

// Keeps up to a few MiB of freed memory for reuse and serves stream-sized blocks from it, not
// from fresh mappings. Calling it again changes nothing. Peak memory does not grow: only memory
// that was already in use is kept.
void KeepFreedMemoryForReuse();

}  // namespace tvx::platform
