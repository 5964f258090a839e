// What the whole process is set to once, at the start of each program's main(): before a password
// is read, a file written or a second thread started. One implementation per system.
#pragma once

namespace tvx::platform {

// Sets, for the rest of the process:
// - no core dumps (not dumpable, core size limit 0, no crash dump on Windows), so that a crash or
//   a debugger's dump of a running operation holds no password;
// - a write past the file-size limit (ulimit -f) fails like a write to a full disk, instead of
//   ending the process by a signal with its outputs half written;
// - the C library's allocator keeps freed memory for reuse: packing many small files allocates
//   and frees the same few hundred KiB per file (zlib's state, an archive's stream buffer), and
//   glibc would otherwise hand it back to the system after each file and fault it in again for
//   the next, which costs more than compressing a small file does. Peak memory does not grow:
//   only memory that was already in use is kept.
// Call once, first thing in main(); not thread-safe.
void ApplyProcessSettings();

}  // namespace tvx::platform
