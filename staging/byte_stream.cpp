/*
 * Keeps a memory stream as a vector and a position. Reads copy what lies between the position and
 * the end, writes grow the vector when needed, and seeks stay within the bytes.
 */
#include "staging/byte_stream.h"

#include <algorithm>
#include <cstring>

namespace tvx::staging {

std::int64_t MemoryByteStream::Read(void* buffer, std::size_t size) {
  // A position at or past the end reads 0 bytes. For example, 10 bytes at position 8 with size 5
  // gives 2.
  const std::size_t n = position_ < bytes_.size() ? std::min(size, bytes_.size() - position_) : 0;
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, n);
  position_ += n;
  return static_cast<std::int64_t>(n);
}

bool MemoryByteStream::Write(const void* buffer, std::size_t size) {
  // Seek keeps the position at most the size, so a write never leaves a gap. It overwrites earlier
  // bytes or extends the end.
  if (position_ + size > bytes_.size()) bytes_.resize(position_ + size);
  if (size > 0) std::memcpy(bytes_.data() + position_, buffer, size);
  position_ += size;
  return true;
}

bool MemoryByteStream::Seek(std::int64_t offset, platform::SeekFrom from) {
  std::int64_t base = 0;
  if (from == platform::SeekFrom::kCurrent) base = static_cast<std::int64_t>(position_);
  if (from == platform::SeekFrom::kEnd) base = static_cast<std::int64_t>(bytes_.size());
  const std::int64_t target = base + offset;
  // The end itself, equal to the size, is a valid position.
  if (target < 0 || target > static_cast<std::int64_t>(bytes_.size())) return false;
  position_ = static_cast<std::size_t>(target);
  return true;
}

}  // namespace tvx::staging
