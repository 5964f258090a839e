// Packs files and folders into a new sealed container (engine/sealed/add.h adds them to one). Runs on
// the calling thread (its chunks sealed on a pool of workers); one call at a time per output.
#pragma once

#include <string>
#include <vector>

#include "engine/encrypt_source.h"
#include "engine/operation_context.h"
#include "engine/password.h"
#include "engine/result.h"
#include "engine/sealed/format.h"

namespace tvx {

struct SealedEncryptOptions {
  bool compress = false;  // raw deflate for every file whose extension is not already compressed
  KdfCost cost = DefaultKdfCost();
};

// What was passed over inside the folders walked.
struct SealedEncryptReport {
  std::vector<std::string> skippedLinks;  // symbolic links, which are not followed (narrow paths)
  std::vector<std::string> skippedOther;  // FIFOs, devices and sockets
  std::int32_t files = 0;                 // the files and folders packed, those below folders too
  std::int32_t folders = 0;
};

// Writes a sealed container of `sources` at `outputPath`. A source that is a folder is walked
// and packed as a tree under its own name; a file is packed under its name; names made equal
// get " (1)", " (2)". Sources that do not exist, or are neither file nor folder, are left out; each
// file is opened once, when it is packed, and one that cannot be read then fails the run
// (kCannotRead; nothing is left), as a file inside a folder does. Reports
// FileStarted with the position of the source being packed, and the percentage. Fills *report
// (may be null). Failures as EncryptFiles, plus kBadName (a source without a name),
// kNameNotStorable (a name, of a source or inside a folder, that is not UTF-8 text or holds ":" or
// a backslash; its reason kBadName when it has no UTF-8 form) and kTooLarge (a path over the
// record's limit), all found before anything is written. The container being written and the
// file it replaces are left out of the folders walked (by identity, so under any name). The container appears under its name only when it is whole;
// an existing output is locked and replaced as EncryptFiles does.
Result EncryptSealed(const OperationContext& context, const std::vector<EncryptSource>& sources,
                     const std::string& outputPath, const Password& password, const SealedEncryptOptions& options,
                     SealedEncryptReport* report = nullptr);

// The same container written onto `stream` (standard output) from start to end, without a
// temporary name or a lock; failures name `streamName`. On a failure the stream may have received
// part of a container. The caller makes sure that the stream is not one of the sources.
Result EncryptSealedToStream(const OperationContext& context, const std::vector<EncryptSource>& sources,
                             platform::File& stream, const std::string& streamName, const Password& password,
                             const SealedEncryptOptions& options, SealedEncryptReport* report = nullptr);

}  // namespace tvx
