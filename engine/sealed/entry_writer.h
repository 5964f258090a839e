// The entries of a sealed encryption: the plan of every source (a folder walked into its tree,
// names made unique at the top), then each entry's frame and chunks written one after another at
// an output's position. A new container has them after its prelude; an add puts them after a
// container's directory. Runs on the calling thread (chunks are sealed by a pool of its own).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "engine/encrypt_source.h"
#include "engine/operation_context.h"
#include "engine/output/names.h"
#include "engine/progress_counter.h"
#include "engine/result.h"
#include "engine/sealed/encrypt.h"
#include "engine/sealed/format.h"
#include "platform/file_system.h"

namespace tvx {

struct PlannedSealedEntry {
  std::size_t position = 0;  // of the source it comes from
  std::string narrowPath;    // the file or folder to pack
  SealedRecord record;       // path, type, size, mode and time; the rest is filled when written
};

// A file by identity (device and inode), whatever its name.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

// Appends to *planned an entry for each source that opens (others are left out), a folder's tree
// after it, depth first in name order, without following links; top-level names are given out
// by `topNames` (so " (1)" where one was taken), files of `skipped` passed over, what the walk
// left out noted in *notes. `container` (may be empty) may not be a source (kOutputIsInput).
// Failures, found before anything is written: kBadName, kNameNotStorable, kTooLarge, kCannotRead.
Result PlanSealedEntries(platform::FileSystem& fs, const std::vector<EncryptSource>& sources,
                         const std::string& container, std::vector<FileIdentity> skipped, OutputNames& topNames,
                         std::vector<PlannedSealedEntry>* planned, SealedEncryptReport* notes);

// Writes the planned entries at `out`'s position, each under a fresh random id (appended to *ids)
// and bound to `containerId`; files are deflated when `compress` says so and their type is not
// compressed already. Reports FileStarted with each source's position (of `sourceCount`), and
// progress in bytes read. Failures name the source (kCannotRead, kSourceChanged, kTooLarge) or
// `outPath` (kCannotWrite), or are kCancelled.
Result WriteSealedEntries(const OperationContext& context, std::size_t sourceCount,
                          std::vector<PlannedSealedEntry>& planned, bool compress, const SealedKeys& keys,
                          const EntryId& containerId, platform::File& out, const std::string& outPath,
                          ProgressCounter& progress, std::vector<EntryId>* ids);

}  // namespace tvx
