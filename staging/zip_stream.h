// The optional zip step: a file is packed into a one-item ZIP archive that is encrypted as the
// entry's data, and unpacked again after decryption. The archive moves through a ByteStream, never
// through a file of its own. Each call owns its reader or writer (and its workers), so calls on
// different threads do not interfere.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/file_system.h"
#include "staging/byte_stream.h"

namespace tvx {

// The item name every packed archive uses.
inline constexpr char kStagedItemName[] = "TVXFile";

// True when the name's extension (after the last ".", compared in lower case) marks an already
// compressed type, which is stored without packing.
bool IsPrecompressedExtension(std::string_view name);

// Told of the work as it goes; returning false stops it (a cancel).
class ZipProgress {
 public:
  virtual ~ZipProgress() = default;
  // `bytes` more of the file have been packed or unpacked.
  virtual bool Advanced(std::int64_t bytes) = 0;
};

enum class ZipStatus {
  kOk,
  kStopped,        // the progress observer asked to stop
  kSourceFailed,   // reading the file to pack failed (reason given)
  kSourceChanged,  // the file to pack ended before its measured size
  kStreamFailed,   // reading or writing the archive's stream failed (reason given)
  kOutputFailed,   // writing the unpacked file failed (reason given)
  kDamaged,        // the archive is not one this program can unpack, or its item is not whole
  kTooLarge,       // the item holds more bytes than allowed
};

struct ZipOutcome {
  ZipStatus status = ZipStatus::kOk;
  platform::Error reason = platform::Error::kOk;
  bool ok() const { return status == ZipStatus::kOk; }
};

// Packs exactly `sourceSize` bytes of `source` from its position into `archive` (empty,
// positioned at 0) as one item named "TVXFile" dated `modificationTime` (seconds since 1970,
// stored in local time as zip tools do; nullopt leaves the date empty). The item is deflated,
// in blocks on `workers` threads (0: on the calling thread) joined into one stream, or stored
// where deflating does not pay, so the archive is never more than its frame larger than the
// file; `source` may be read twice to find that out. The archive's size is then archive.Tell()
// at the end. Sizes of 3.75 GiB and more get ZIP64 records; smaller ones are plain ZIP.
// `progress` (may be null) hears of every block packed, and is asked before each read.
ZipOutcome PackSingleItemArchive(platform::File& source, std::int64_t sourceSize,
                                 std::optional<std::int64_t> modificationTime, staging::ByteStream& archive,
                                 ZipProgress* progress, unsigned workers = 0);

struct UnpackedItem {
  std::int64_t size = 0;       // bytes written
  std::int64_t itemTime = -1;  // the item's date in seconds since 1970; -1 when it names no moment
};

// Unpacks the first item (stored or deflated) of the archive in `archive` into `out`, at most
// `limit` bytes: an item that would grow past them stops at once with kTooLarge, before those
// bytes are written. The item must arrive whole, with the size its archive records and a matching
// checksum (else kDamaged). `progress` (may be null) hears of every block written. Fills *item.
ZipOutcome UnpackFirstItem(staging::ByteStream& archive, platform::File& out, std::int64_t limit,
                           ZipProgress* progress, UnpackedItem* item);

}  // namespace tvx
