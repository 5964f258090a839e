// For tests that look for secrets left in freed memory: a test program that compiles
// freed_blocks.cpp (alone among its sources' kind: it replaces operator new and delete) has every
// block freed through operator delete searched for a watched pattern. glibc only (malloc_usable_size).
#pragma once

#include <string_view>

namespace tvx::testing {

// Starts counting the blocks freed from now on that hold `pattern` (kept by the caller while it
// is watched), from zero. An empty pattern stops the watch.
void WatchFreedBlocksFor(std::string_view pattern);
// How many freed blocks held the pattern since WatchFreedBlocksFor.
int FreedBlocksHoldingIt();

}  // namespace tvx::testing
