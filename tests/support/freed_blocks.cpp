// operator new and delete over malloc and free, with every block that is freed searched for the
// watched pattern before it goes (see freed_blocks.h).
#include "support/freed_blocks.h"

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>

namespace tvx::testing {
namespace {

// Only the pointer is stored, so the caller's buffer must stay alive for as long as it is watched.
std::atomic<const char*> g_pattern{nullptr};
std::atomic<std::size_t> g_patternSize{0};
std::atomic<int> g_holding{0};

void CheckFreed(void* block) {
  const char* pattern = g_pattern.load();
  if (!block || !pattern) return;
  // The whole usable size is searched, which can be more than was requested, so stale bytes past
  // the end of the block also count.
  const std::string_view bytes(static_cast<const char*>(block), malloc_usable_size(block));
  if (bytes.find(std::string_view(pattern, g_patternSize.load())) != std::string_view::npos) ++g_holding;
}

}  // namespace

void WatchFreedBlocksFor(std::string_view pattern) {
  // The pointer is cleared before the size changes, so a concurrent CheckFreed skips instead of
  // pairing the old pointer with the new size. An empty pattern leaves nothing watched.
  g_pattern = nullptr;
  g_patternSize = pattern.size();
  if (!pattern.empty()) g_pattern = pattern.data();
  g_holding = 0;
}

int FreedBlocksHoldingIt() { return g_holding.load(); }

}  // namespace tvx::testing

void* operator new(std::size_t size) {
  // Zero becomes 1 so that malloc returning null for a zero-size request is not taken as out of
  // memory.
  if (void* block = std::malloc(size ? size : 1)) return block;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return operator new(size); }
void operator delete(void* block) noexcept {
  tvx::testing::CheckFreed(block);
  std::free(block);
}
void operator delete[](void* block) noexcept { operator delete(block); }
// The sized forms forward to the checking delete, so every kind of free is searched.
void operator delete(void* block, std::size_t) noexcept { operator delete(block); }
void operator delete[](void* block, std::size_t) noexcept { operator delete(block); }
