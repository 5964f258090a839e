// One entry's data inside a container, seen as a seekable stream of plaintext. In counter mode
// every byte is enciphered on its own (the keystream of block k is the cipher of IV + 37 + k), so
// the zip library can write, rewrite and read at any offset of an entry without the bytes around
// it. Used by one thread at a time, over a file that nothing else moves meanwhile.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/cipher/aes.h"
#include "engine/cipher/key_derivation.h"
#include "platform/file_system.h"
#include "staging/byte_stream.h"

namespace tvx {

class EntryCipherStream final : public staging::ByteStream {
 public:
  // The entry's data starts at `dataStart` in `file`. `size` bytes of it exist already (a stream
  // to read holds the data size); writing extends it.
  EntryCipherStream(platform::File& file, const KeyAndIv& keys, std::int64_t dataStart, std::int64_t size);

  std::int64_t Read(void* buffer, std::size_t size) override;
  bool Write(const void* buffer, std::size_t size) override;
  bool Seek(std::int64_t offset, platform::SeekFrom from) override;
  std::int64_t Tell() override { return position_; }
  platform::Error LastError() const override { return error_; }

  // The bytes the stream holds: what existed plus what was written past it.
  std::int64_t size() const { return size_; }
  // The file may have been moved by another user of it since the last call: the next read or
  // write seeks first.
  void ForgetFilePosition() { filePosition_ = -1; }
  // How far into the data reading has come (reads go back and forth while an archive is opened).
  std::int64_t furthestRead() const { return furthestRead_; }

 private:
  // Applies the keystream to the `size` bytes in scratch_ + position % 16, which stand for the
  // stream's bytes from `position`.
  void Apply(std::int64_t position, std::size_t size);
  // Moves the file to the data byte at `position`.
  bool PlaceFile(std::int64_t position);
  bool Fail();

  platform::File& file_;
  AesContext cipher_;
  std::uint8_t iv_[16];
  std::int64_t dataStart_;
  std::int64_t size_;
  std::int64_t position_ = 0;
  std::int64_t filePosition_ = -1;  // where the file stands, as a data offset; -1 unknown
  std::int64_t furthestRead_ = 0;
  platform::Error error_ = platform::Error::kOk;
  std::unique_ptr<std::uint8_t[]> scratch_;
};

}  // namespace tvx
