// A file's bytes deflated on a pool of workers into one raw deflate stream, or stored as they
// are where deflating does not pay: decided on the first block, and kept true to the end, so the
// data never come out larger than the file. Both formats' compressed entries go through it. Used
// by one thread; the workers are its own.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/file_system.h"
#include "staging/zip_stream.h"

namespace tvx::staging {

enum class DataForm { kDeflated, kStored };

// Where the data go. Begin is called before the first byte, and once more, from the start, when
// deflated data turn out not to pay after all: the stored data then written are at least as
// many bytes as the deflated ones before them, so they cover what the first try wrote.
class FormSink {
 public:
  virtual ~FormSink() = default;
  virtual bool Begin(DataForm form) = 0;
  virtual bool Write(const std::uint8_t* data, std::size_t size) = 0;
};

struct FormOutcome {
  ZipStatus status = ZipStatus::kOk;  // kStreamFailed: the sink refused (it knows why)
  platform::Error reason = platform::Error::kOk;
  DataForm form = DataForm::kStored;
  std::uint32_t crc = 0;   // CRC-32 of the file's bytes
  std::int64_t size = 0;   // bytes written to the sink since its last Begin
  bool text = false;       // deflated, and zlib took the first block for text
  bool ok() const { return status == ZipStatus::kOk; }
};

// Moves exactly `size` bytes of `source` from its position into `sink` (and may seek `source`
// back there once). `workers` threads deflate (0: the calling thread); stored bytes are
// checksummed by the calling thread, and with 2 workers or more read a block ahead on a thread
// of their own. `progress` (may be null)
// hears of the bytes packed, and is asked before each read whether to go on (Advanced(0)).
FormOutcome DeflateOrStore(platform::File& source, std::int64_t size, FormSink& sink, ZipProgress* progress,
                           unsigned workers);

}  // namespace tvx::staging
