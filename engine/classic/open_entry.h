// Readers of one classic entry's plaintext at any offset (Container::OpenEntry). A stored entry
// deciphers only the counter-mode blocks that cover the range asked for; a compressed entry is
// inflated forward, its recent plaintext kept so that reading ahead and small steps back cost
// nothing, and starts again from its beginning for a read before what it keeps.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/classic/list.h"
#include "engine/classic/reader.h"
#include "engine/entry_reader.h"
#include "engine/result.h"

namespace tvx {

// A reader of the entry `listing` of the unlocked `container` (named `path`), which must be able
// to seek. The reader borrows the container's file and moves it; it places the file itself at
// every read, so several readers may take turns on one file. Returns ok, kDamaged (the entry's
// data do not fit in the file, or its archive cannot be opened), kCannotRead.
Result OpenClassicEntry(OpenedContainer& container, const std::string& path, const ClassicListing& listing,
                        std::unique_ptr<EntryReader>* reader);

}  // namespace tvx
