// Writes the content of one entry of a current-format container to a stream (standard output),
// reading the container from its start to that entry only, so the container may come from a
// pipe. Nothing decrypted is written to disk.
#pragma once

#include <cstdint>
#include <string>

#include "engine/operation_context.h"
#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

struct StreamedEntry {
  std::string name;        // the entry's stored name, narrow
  std::int64_t size = 0;   // bytes written
};

// Writes entry `index` to `sink` (named `sinkName` in failures) and flushes it. A zipped entry is
// unpacked on the way: where the container cannot seek (a pipe), the entry's encrypted bytes are
// first copied to an unnamed file in `spoolFolder`, which the system removes when it is closed.
// Returns ok, the failures of OpenContainerForReading, kNoSuchEntry (no entry `index`),
// kDamaged (the container, or the entry's compressed data: then `path` is empty), kCannotCreate
// (the spool), kCannotWrite (the sink or the spool), kCancelled. On a failure the sink may have
// received part of the entry. Reports the percentage of the entry's stored bytes.
Result DecryptEntryTo(const OperationContext& context, const std::string& containerPath,
                      const std::string& password, std::int32_t index, platform::File& sink,
                      const std::string& sinkName, const std::string& spoolFolder, StreamedEntry* entry);

}  // namespace tvx
