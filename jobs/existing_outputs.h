// The overwrite question before a decryption: which of the files a run would write exist already,
// and which entries the user keeps out by answering no. Runs on the worker thread; the question
// itself is the caller's (the dialog asks it on its own thread).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/classic/list.h"
#include "engine/legacy/decoder.h"
#include "platform/file_system.h"

namespace tvx::jobs {

// The positions of `entries` to restore into `folder`: `selection` (empty: every entry) less
// those whose file exists already and that `ask` was answered no (or no to all) for. Files in the
// way are asked about once each, in container order; "yes to all" and "no to all" answer the rest.
std::vector<std::int32_t> SettleExistingOutputs(platform::FileSystem& fs, const std::string& folder,
                                                const std::vector<ListedEntry>& entries,
                                                const std::vector<std::int32_t>& selection,
                                                const OverwriteQuestion& ask);

}  // namespace tvx::jobs
