// Writes the content of one entry of a classic container to a stream (standard output), reading
// the container from its start to that entry only, so the container may come from a pipe. Nothing
// decrypted is written to disk.
#pragma once

#include <cstdint>
#include <string>

#include "engine/classic/reader.h"
#include "engine/operation_context.h"
#include "engine/reports.h"
#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// Writes entry `index` of the unlocked `container` (named `containerPath`) to `sink` (named
// `sinkName` in failures) and flushes it: `length` bytes of its content (-1: up to its end) from
// `offset`, none for a range past its end. A stored entry's range is found by the counter mode,
// with a seek where the container can (a pipe reads forward and passes the bytes before it over);
// a compressed entry is unpacked from its start and stops at the range's end. A zipped entry is unpacked on the way: where the
// container cannot seek (a pipe), the entry's encrypted bytes are first copied to an unnamed file
// in `spoolFolder`, which the system removes when it is closed. Returns ok, kNoSuchEntry (no entry
// `index`), kDamaged (the container, or the entry's compressed data: then `path` is empty),
// kCannotCreate (the spool), kCannotWrite (the sink or the spool), kCancelled. On a failure the
// sink may have received part of the entry. Reports the percentage of the bytes it reads.
Result StreamClassicEntry(const OperationContext& context, OpenedContainer& container, const std::string& containerPath,
                          std::int32_t index, platform::File& sink, const std::string& sinkName,
                          const std::string& spoolFolder, std::int64_t offset, std::int64_t length,
                          StreamedEntry* entry);

}  // namespace tvx
