#include "engine/classic/entry_cipher_stream.h"

#include <algorithm>
#include <cstring>

#include "engine/classic/format.h"

namespace tvx {
namespace {

// Bytes moved per step; the scratch buffer has one block more for a start inside a block.
constexpr std::size_t kPiece = 256 * 1024;

// counter := iv + blocks, as one 128-bit big-endian number.
void SetCounter(std::uint8_t counter[16], const std::uint8_t iv[16], std::uint64_t blocks) {
  unsigned carry = 0;
  for (int i = 15; i >= 0; --i) {
    const unsigned sum = iv[i] + static_cast<unsigned>(blocks & 0xFF) + carry;
    counter[i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
    blocks >>= 8;
  }
}

}  // namespace

EntryCipherStream::EntryCipherStream(platform::File& file, const KeyAndIv& keys, std::int64_t dataStart,
                                     std::int64_t size)
    : file_(file), dataStart_(dataStart), size_(size), scratch_(std::make_unique_for_overwrite<std::uint8_t[]>(kPiece + 32)) {
  AesInit(cipher_, keys.key.data(), keys.iv.data());
  std::memcpy(iv_, keys.iv.data(), sizeof iv_);
  // Where the file stands already needs no seek, which would flush its buffer.
  if (const std::int64_t here = file.Tell(); here >= dataStart) filePosition_ = here - dataStart;
}

void EntryCipherStream::Apply(std::int64_t position, std::size_t size) {
  const std::size_t lead = static_cast<std::size_t>(position % 16);
  // The record's 37 blocks come first in the entry's stream.
  SetCounter(cipher_.counter, iv_, static_cast<std::uint64_t>(kRecordBlocks + position / 16));
  AesCtrApply(cipher_, scratch_.get(), scratch_.get(), static_cast<std::int32_t>(PaddedToBlocks(lead + size)));
}

bool EntryCipherStream::PlaceFile(std::int64_t position) {
  if (filePosition_ == position) return true;
  if (!file_.Seek(dataStart_ + position, platform::SeekFrom::kBegin)) return Fail();
  filePosition_ = position;
  return true;
}

bool EntryCipherStream::Fail() {
  error_ = file_.LastError();
  filePosition_ = -1;
  return false;
}

std::int64_t EntryCipherStream::Read(void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::int64_t done = 0;
  while (size > 0 && position_ < size_) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>({static_cast<std::int64_t>(size),
                                                                              static_cast<std::int64_t>(kPiece),
                                                                              size_ - position_}));
    const std::size_t lead = static_cast<std::size_t>(position_ % 16);
    if (!PlaceFile(position_)) return -1;
    const std::int64_t got = file_.Read(scratch_.get() + lead, n);
    if (got < 0) {
      Fail();
      return -1;
    }
    filePosition_ += got;
    if (got == 0) break;  // the file ends before the data: the reader sees a short stream
    Apply(position_, static_cast<std::size_t>(got));
    std::memcpy(out, scratch_.get() + lead, static_cast<std::size_t>(got));
    out += got;
    size -= static_cast<std::size_t>(got);
    position_ += got;
    done += got;
    furthestRead_ = std::max(furthestRead_, position_);
  }
  return done;
}

bool EntryCipherStream::Write(const void* buffer, std::size_t size) {
  const auto* in = static_cast<const std::uint8_t*>(buffer);
  while (size > 0) {
    const std::size_t n = std::min(size, kPiece);
    const std::size_t lead = static_cast<std::size_t>(position_ % 16);
    std::memcpy(scratch_.get() + lead, in, n);
    Apply(position_, n);
    if (!PlaceFile(position_)) return false;
    // Whole pieces (a large file's data) go to the system without another copy.
    const bool whole = n == kPiece;
    if (!(whole ? file_.WriteBlock(scratch_.get() + lead, n) : file_.Write(scratch_.get() + lead, n))) return Fail();
    filePosition_ += static_cast<std::int64_t>(n);
    in += n;
    size -= n;
    position_ += static_cast<std::int64_t>(n);
    size_ = std::max(size_, position_);
  }
  return true;
}

bool EntryCipherStream::Seek(std::int64_t offset, platform::SeekFrom from) {
  std::int64_t base = 0;
  if (from == platform::SeekFrom::kCurrent) base = position_;
  if (from == platform::SeekFrom::kEnd) base = size_;
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0 || target > size_) {
    error_ = platform::Error::kOk;  // the archive asked for a place it does not have
    return false;
  }
  position_ = target;
  return true;
}

}  // namespace tvx
