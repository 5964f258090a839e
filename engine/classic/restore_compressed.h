// Restoring a compressed entry: its archive is read where it lies in the container, through a
// deciphering stream, and the file is written under a temporary name that takes the entry's name
// only when the file is whole, its size that of the record and of the archive, its checksum right.
#pragma once

#include <string>

#include "engine/classic/format.h"
#include "engine/classic/reader.h"
#include "engine/output/publish_batch.h"
#include "engine/operation_context.h"
#include "engine/progress_counter.h"
#include "engine/result.h"

namespace tvx {

// The container stands at the entry's data (all of it in the file); on success it is left just
// after it. The file may not grow past the record's source size: a larger item (a zip bomb, or a
// lying record) stops at once. Fails with kDamaged naming `outputPath` (an archive that is not
// sound, or that disagrees with the record), kCannotCreate or kCannotWrite naming it, kCannotRead
// naming the container, or kCancelled; nothing is then left under the entry's name or beside it.
// A new file is named at once; one that replaces another is handed, whole, to `replacing`, which
// names it later (*waiting then true).
Result RestoreCompressed(const OperationContext& context, OpenedContainer& container, const std::string& containerPath,
                         const EntryRecord& record, const std::string& outputPath, ProgressCounter& progress,
                         PublishBatch& replacing, bool* waiting);

}  // namespace tvx
