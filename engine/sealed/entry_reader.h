// The sealed format's EntryReader: a stored entry's range opens only the chunks that cover it, and
// a read that goes on from the last one opens 4 MiB of chunks at once on every worker; a
// compressed entry's deflate stream is expanded forward through its chunks, its recent plaintext
// kept (engine/inflated_entry_reader.h), so that reading it through costs one opening of each chunk.
#pragma once

#include <memory>

#include "engine/entry_reader.h"
#include "engine/sealed/reader.h"

namespace tvx {

// A reader of `entry` over `reader`'s open file, which must outlive it.
std::unique_ptr<EntryReader> MakeSealedEntryReader(SealedReader& reader, const SealedEntry& entry);

}  // namespace tvx
