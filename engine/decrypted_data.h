// An entry's data seen decrypted, as a read-only file: reads at any position of the entry are
// deciphered from the encrypted bytes of another file (the container, or a copy of the entry's
// encrypted bytes). Counter mode lets any block be deciphered on its own, so nothing decrypted
// ever has to be stored. Reads in order never seek the file below, which may then be a pipe.
#pragma once

#include <cstdint>

#include "engine/aes.h"
#include "engine/container_format.h"
#include "platform/file_system.h"

namespace tvx {

class DecryptedData final : public platform::File {
 public:
  // The entry's encrypted bytes start at `start` in `encrypted`; `cipher` is the keystream's
  // state there (as reading the entry's record left it); `size` is the data size without padding.
  DecryptedData(platform::File& encrypted, std::int64_t start, const AesContext& cipher, std::int64_t size);
  ~DecryptedData() override;

  std::int64_t Read(void* buffer, std::size_t size) override;
  bool Write(const void*, std::size_t) override { return false; }
  bool Seek(std::int64_t offset, platform::SeekFrom from) override;
  std::int64_t Tell() override { return position_; }
  std::int64_t Size() override { return size_; }
  bool Flush() override { return true; }
  bool Sync() override { return true; }
  bool Close() override { return true; }
  platform::Error LastError() const override { return error_; }

  // True when a read stopped because the encrypted bytes ended before the data did.
  bool cutOff() const { return cutOff_; }

 private:
  // Deciphers the chunk that holds `position` into plain_.
  bool Fill(std::int64_t position);

  platform::File& encrypted_;
  std::int64_t start_;
  AesContext cipher_;  // the state at the entry's first block
  std::int64_t size_;
  std::int64_t position_ = 0;
  std::uint8_t plain_[kChunkSize];
  std::int64_t plainStart_ = 0;  // the entry position of plain_[0]
  std::int64_t plainLength_ = 0;
  platform::Error error_ = platform::Error::kIo;
  bool cutOff_ = false;
};

}  // namespace tvx
