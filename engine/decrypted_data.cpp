/*
 * Serves reads of an entry's decrypted data one chunk at a time. Read calls Fill whenever the
 * position leaves the chunk held in plain_. Fill seeks only when the encrypted file is not already
 * at that chunk. It then deciphers with a copy of the first block's state, moved ahead to that
 * chunk. Seek only moves the position, and nothing is read until the next Read.
 */
#include "engine/decrypted_data.h"

#include <algorithm>
#include <cstring>

namespace tvx {
namespace {

// The counter `blocks` blocks later: the 16 bytes are one big-endian number.
void AdvanceCounter(std::uint8_t counter[16], std::uint64_t blocks) {
  // Adds byte by byte from the low end with carry. For example, a last byte 0xFF advanced by 1
  // becomes 0x00 and carries 1 into byte 14.
  unsigned carry = 0;
  for (int i = 15; i >= 0; --i) {
    const unsigned sum = counter[i] + static_cast<unsigned>(blocks & 0xFF) + carry;
    counter[i] = static_cast<std::uint8_t>(sum);
    carry = sum >> 8;
    blocks >>= 8;
  }
}

}  // namespace

DecryptedData::DecryptedData(platform::File& encrypted, std::int64_t start, const AesContext& cipher,
                             std::int64_t size)
    : encrypted_(encrypted), start_(start), cipher_(cipher), size_(size) {}

DecryptedData::~DecryptedData() {
  // Decrypted bytes do not outlive their use.
  std::memset(plain_, 0, sizeof plain_);
}

bool DecryptedData::Fill(std::int64_t position) {
  // Rounds down to a chunk boundary, so every chunk starts on a block boundary.
  const std::int64_t chunkStart = position / kChunkSize * kChunkSize;
  const std::int64_t where = start_ + chunkStart;
  if (encrypted_.Tell() != where && !encrypted_.Seek(where, platform::SeekFrom::kBegin)) {
    error_ = encrypted_.LastError();
    return false;
  }
  // The last chunk is shorter and is read padded to whole blocks, because stored data carries
  // padding.
  const std::size_t want = static_cast<std::size_t>(PaddedToBlocks(std::min<std::int64_t>(kChunkSize, size_ - chunkStart)));
  const std::int64_t got = encrypted_.Read(plain_, want);
  if (got < 0) {
    error_ = encrypted_.LastError();
    return false;
  }
  // Fewer bytes than the padding promises means the container ends early.
  if (got != static_cast<std::int64_t>(want)) {
    cutOff_ = true;
    error_ = platform::Error::kIo;
    return false;
  }
  AesContext at = cipher_;
  // The saved state is not changed, so any chunk can be deciphered again after a Seek.
  AdvanceCounter(at.counter, static_cast<std::uint64_t>(chunkStart / 16));
  AesCtrApply(at, plain_, plain_, static_cast<std::int32_t>(want));
  plainStart_ = chunkStart;
  // Holds the data length only, so the padding is never handed out.
  plainLength_ = std::min<std::int64_t>(kChunkSize, size_ - chunkStart);
  return true;
}

std::int64_t DecryptedData::Read(void* buffer, std::size_t size) {
  auto* out = static_cast<std::uint8_t*>(buffer);
  std::size_t done = 0;
  while (done < size && position_ < size_) {
    if (position_ < plainStart_ || position_ >= plainStart_ + plainLength_) {
      if (!Fill(position_)) return -1;
    }
    const std::size_t n = static_cast<std::size_t>(
        std::min<std::int64_t>(static_cast<std::int64_t>(size - done), plainStart_ + plainLength_ - position_));
    std::memcpy(out + done, plain_ + (position_ - plainStart_), n);
    done += n;
    position_ += static_cast<std::int64_t>(n);
  }
  return static_cast<std::int64_t>(done);
}

bool DecryptedData::Seek(std::int64_t offset, platform::SeekFrom from) {
  std::int64_t target = offset;
  if (from == platform::SeekFrom::kCurrent) target += position_;
  if (from == platform::SeekFrom::kEnd) target += size_;
  // A position past the end is allowed; Read then returns 0.
  if (target < 0) return false;
  position_ = target;
  return true;
}

}  // namespace tvx
