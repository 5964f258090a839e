// The first item of a ZIP archive read forward piece by piece into the caller's buffer, so that
// part of an item can be had without writing it anywhere (a mounted container's compressed file);
// unpacking into a file is this reader run to the end. One reader per archive, used by one thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "staging/byte_stream.h"
#include "staging/zip_stream.h"

namespace tvx {

class ArchiveItemReader {
 public:
  // `archive` must outlive the reader.
  explicit ArchiveItemReader(staging::ByteStream& archive);
  ~ArchiveItemReader();
  ArchiveItemReader(const ArchiveItemReader&) = delete;
  ArchiveItemReader& operator=(const ArchiveItemReader&) = delete;

  // Finds the first item (stored or deflated) and where its data starts, and stands at its first
  // byte. An item announced larger than `limit` is kTooLarge. Fills item->itemTime, and
  // item->size with the size the archive announces.
  ZipOutcome Open(std::int64_t limit, UnpackedItem* item);
  // Back to the item's first byte (after Open succeeded).
  ZipOutcome Rewind();
  // Reads the item's next bytes into `out`; *got is smaller than `size` only at the item's end.
  // The read that reaches the end checks the item's size and checksum: kDamaged when either
  // differs (as for data that do not inflate), kTooLarge when the item grows past `limit`. After a
  // failure only Rewind helps.
  ZipOutcome Read(std::uint8_t* out, std::size_t size, std::size_t* got);

  // Bytes of the item read since the last Open or Rewind.
  std::int64_t position() const;

 private:
  struct State;
  // Moves the next piece of the item's data into `out` (`room` bytes there): *produced bytes.
  ZipOutcome Step(std::uint8_t* out, std::size_t room, std::size_t* produced);
  staging::ByteStream& archive_;
  std::unique_ptr<State> state_;
};

}  // namespace tvx
