// Packs source files into a new classic container under one password. Runs on the calling thread; one
// encrypt call at a time per output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/encrypt_source.h"
#include "engine/operation_context.h"
#include "engine/password.h"
#include "engine/result.h"

namespace tvx {

// Writes the container at `outputPath`. Sources that cannot be opened are left out; long names
// and paths are shortened to their fields. Reports FileStarted with each source's position in
// `sources`, and the percentage; the caller reports the end. Returns ok, or the failure with the
// file it concerns: kInUse (an existing output whose lock another writer holds), kCannotCreate
// and kCannotWrite (the output), kSourceChanged, kTooLarge and kCannotRead (a source),
// kOutputIsInput (the output), kCancelled. Compressed entries are packed on every core and
// written straight into the container; no other file is created. The container is written under a temporary
// name and takes the output's name only when it is complete: after a failure or a cancel nothing
// is left, and a file that had the output's name is untouched. An existing output is locked for
// the whole operation and, when it is a symbolic link, replaced at the link's target (the
// failures then name the target); the container that replaces it keeps its permissions, and its
// owner and group where permitted.
Result EncryptFiles(const OperationContext& context, const std::vector<EncryptSource>& sources,
                    const std::string& outputPath, CompressionMode compressionMode,
                    const Password& password);

// The same container written onto `stream` (standard output) from start to end, without a
// temporary name or a lock; failures name `streamName`. On a failure the stream may have
// received part of a container. The caller makes sure that the stream is not one of the sources.
Result EncryptFilesToStream(const OperationContext& context, const std::vector<EncryptSource>& sources,
                            platform::File& stream, const std::string& streamName, CompressionMode compressionMode,
                            const Password& password);

}  // namespace tvx
