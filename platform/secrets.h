// Keeping a password, and the keys made from it, out of what outlives its use: core dumps of the
// process and the memory it frees. Thread-safe.
#pragma once

#include <cstddef>
#include <string>

namespace tvx::platform {

// Turns core dumps off for the rest of the process (not dumpable, core size limit 0), so that a
// crash or a debugger's dump of a running operation holds no password. Call before a password is
// read.
void KeepSecretsOutOfCoreDumps();

// Overwrites `size` bytes with zeros in a way the compiler may not leave out.
void WipeMemory(void* data, std::size_t size);

// Wipes every byte the string holds (its whole capacity) and empties it.
void WipeString(std::string& text);

}  // namespace tvx::platform
