// One entry's plaintext read at any offset, for reading part of an entry without restoring it
// (a mounted container, a viewer). A reader borrows its container's open file: it lives no longer
// than the Container that made it, and it and the container are used by one thread at a time
// (several threads taking turns under one lock will do).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/result.h"

namespace tvx {

class EntryReader {
 public:
  virtual ~EntryReader() = default;

  // The entry's plaintext size in bytes.
  virtual std::int64_t size() const = 0;
  // Copies up to out.size() bytes from `offset` into `out`; *got is smaller only at the entry's
  // end (0 at or past it). Only the stored data that cover the range are read where the format
  // allows it. Returns ok, kDamaged (the data covering the range do not authenticate or do not
  // unpack: nothing of them is given), kCannotRead.
  virtual Result ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) = 0;
};

}  // namespace tvx
