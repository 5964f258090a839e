// Moving an entry's data between a file and a container through one large buffer: the bytes are
// read straight into it, the keystream is applied in place one 4096-byte chunk at a time (each
// chunk counted as progress and followed by a cancel poll, as the format's chunk rules say), and
// they are written straight out of it. No other copy of the data is made on the way.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "engine/cipher/aes.h"
#include "engine/operation_context.h"
#include "engine/progress_counter.h"
#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// One operation's transfer buffer, reused for every entry; its pages are touched only as far as
// the largest entry fills them.
class TransferBuffer {
 public:
  static constexpr std::size_t kSize = 1024 * 1024;  // a whole number of chunks

  TransferBuffer();
  std::uint8_t* data() { return bytes_.get(); }

 private:
  struct Release {
    void operator()(std::uint8_t* bytes) const;
  };
  std::unique_ptr<std::uint8_t, Release> bytes_;
};

// One end of a transfer: the open file and the name that results give for it.
struct DataEnd {
  platform::File& file;
  const std::string& path;
};

// Reads exactly `size` bytes from `source`, encrypts them with `cipher`, the last block padded
// with zeros, and writes the padded bytes to `out`. A source that ends early has changed since
// it was measured: kSourceChanged for `changedPath`.
Result EncryptEntryData(const OperationContext& context, TransferBuffer& buffer, AesContext& cipher, DataEnd source,
                        const std::string& changedPath, std::int64_t size, DataEnd out, ProgressCounter& progress);

// Reads the `storedSize` bytes of an entry from the container, decrypts them with `cipher` and
// writes the first `dataSize` of them to `out`, then flushes it. A container that ends early is
// damaged.
Result DecryptEntryData(const OperationContext& context, TransferBuffer& buffer, AesContext& cipher,
                        DataEnd container, std::int64_t storedSize, std::int64_t dataSize, DataEnd out,
                        ProgressCounter& progress);

}  // namespace tvx
