// The entries of a classic encryption, written one after another at an output's position: the
// sources measured first (those that cannot be opened left out), then each one's record and
// data, stored or compressed. A new container has them after its header; an add puts them after
// a container's last entry. Runs on the calling thread (compressed entries are packed ahead by
// workers of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/cipher/key_derivation.h"
#include "engine/encrypt_source.h"
#include "engine/operation_context.h"
#include "engine/progress_counter.h"
#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

// Whether the source at `path` is packed as a one-item zip archive under `compressionMode`.
bool IsCompressedEntry(const std::string& path, CompressionMode compressionMode);

// A source that opened when it was measured.
struct MeasuredSource {
  std::size_t position;  // in the list the call received: the row the notifications name
  std::int64_t plannedSize;
};

// The first pass: measures each source, leaving out those that cannot be opened, and adds their
// sizes to `progress`'s total. `container` (may be empty: a stream) is the file the entries go
// into, which no source may be (kOutputIsInput). With `openWhenPacked`, a plain source is only
// looked at here and opened once, when it is packed (WriteEntries leaves it out then if it no
// longer opens, and the caller puts its count right); compressed sources, which workers pack
// ahead, are opened here either way. Fails with kTooLarge for a source whose size no record can
// hold.
Result MeasureSources(const OperationContext& context, const std::vector<EncryptSource>& sources,
                      const std::string& container, CompressionMode compressionMode, bool openWhenPacked,
                      ProgressCounter& progress, std::vector<MeasuredSource>* kept);

// The second pass: writes the entries of `kept` to `output` at its position, under `keys`,
// reporting FileStarted with each source's position, and stores in *packed how many it wrote
// (fewer than kept only with `openWhenPacked`, for plain sources that no longer open). Failures
// name the source (kCannotRead, kSourceChanged, kTooLarge) or `outputPath` (kCannotWrite), or are
// kCancelled.
Result WriteEntries(const OperationContext& context, const std::vector<EncryptSource>& sources,
                    const std::vector<MeasuredSource>& kept, CompressionMode compressionMode, bool openWhenPacked,
                    const KeyAndIv& keys, platform::File& output, const std::string& outputPath,
                    ProgressCounter& progress, std::int64_t* packed);

}  // namespace tvx
