// The overwrite question before a decryption: which of the files a run would write exist already,
// and which entries the user keeps out by answering no. Runs on the worker thread; the question
// itself is the caller's (the dialog asks it on its own thread).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/container.h"
#include "engine/output/overwrite.h"
#include "platform/file_system.h"

namespace tvx::jobs {

// The positions to restore into `folder` from `container` (of `count` entries): `selection`
// (empty: every entry) less those whose file exists already and that `ask` was answered no (or
// no to all) for, as the container's own output plan names the files. Files in the way are asked
// about once each, in container order; "yes to all" and "no to all" answer the rest.
std::vector<std::int32_t> SettleExistingOutputs(platform::FileSystem& fs, Container& container,
                                                const std::string& folder, std::size_t count,
                                                const std::vector<std::int32_t>& selection,
                                                const OverwriteQuestion& ask);

}  // namespace tvx::jobs
