// One entry's data in the sealed format: a secret stream of chunks of kSealedChunk bytes (the
// last one shorter and tagged final), each bound to its container and entry. The writer sends
// the chunks to a file; the reader checks and opens them one by one. One object per stream.
#pragma once

#include <sodium.h>

#include <cstdint>
#include <vector>

#include "engine/result.h"
#include "engine/sealed/format.h"
#include "platform/file_system.h"

namespace tvx {

class SealedStreamWriter {
 public:
  // Starts a stream under `key`; its header goes into `streamHeader` (kept in the record).
  SealedStreamWriter(const std::uint8_t key[kKeySize], const std::array<std::uint8_t, 2 * kIdSize>& binding,
                     std::uint8_t streamHeader[kStreamHeaderSize], platform::File& out);
  ~SealedStreamWriter();
  SealedStreamWriter(const SealedStreamWriter&) = delete;
  SealedStreamWriter& operator=(const SealedStreamWriter&) = delete;

  // Adds plaintext; a chunk goes out once the bytes after it have arrived, so the last one can
  // be tagged final. False when the file refused a write.
  bool Add(const std::uint8_t* data, std::size_t size);
  // Sends the last chunk. False when the file refused it.
  bool Finish();
  // Stream bytes sent so far.
  std::uint64_t length() const { return length_; }

 private:
  bool Push(unsigned char tag);

  crypto_secretstream_xchacha20poly1305_state state_;
  std::array<std::uint8_t, 2 * kIdSize> binding_;
  platform::File& out_;
  std::vector<std::uint8_t> held_;
  std::vector<std::uint8_t> sealed_;
  std::uint64_t length_ = 0;
};

class SealedStreamReader {
 public:
  // False from ok() when the header does not start a stream under `key`.
  SealedStreamReader(const std::uint8_t key[kKeySize], const std::array<std::uint8_t, 2 * kIdSize>& binding,
                     const std::uint8_t streamHeader[kStreamHeaderSize]);
  ~SealedStreamReader();
  SealedStreamReader(const SealedStreamReader&) = delete;
  SealedStreamReader& operator=(const SealedStreamReader&) = delete;

  bool ok() const { return ok_; }
  // Opens one sealed chunk into `plain` (resized to its plaintext). `last` says whether the
  // stream's length puts it at the end; false when it does not authenticate, or its final tag
  // does not agree with `last`.
  bool Open(const std::uint8_t* sealed, std::size_t size, bool last, std::vector<std::uint8_t>* plain);

 private:
  crypto_secretstream_xchacha20poly1305_state state_;
  std::array<std::uint8_t, 2 * kIdSize> binding_;
  bool ok_ = false;
};

}  // namespace tvx
