// Restores all or selected entries of a current-format container into a folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/operation_context.h"
#include "engine/output/names.h"
#include "engine/result.h"

namespace tvx {

// What a decryption did besides its result.
struct DecryptReport {
  struct Renamed {
    std::string storedName;  // the entry's stored name, narrow
    std::string path;        // the file it was written to
    NameChange change;       // shortened to fit, or made unique within the run
  };
  struct NotWritten {
    std::string path;  // the file the entry was to be written to
    Result why;        // kBadName, kOutputIsInput, kCannotCreate, kCannotWrite, or kDamaged
                       // (the entry's compressed data, or its size against the record)
  };
  std::int32_t written = 0;  // entries restored
  std::int32_t folders = 0;  // of those, folders (made, or there already) of a sealed container
  std::vector<Renamed> renamed;
  std::vector<NotWritten> notWritten;
};

// `selection` holds 0-based entry positions; empty means every entry. Fills *report (may be
// null). An entry that cannot be written (its name, a full disk, a folder without write access)
// is noted in the report and the others are still restored; the result is then still ok. An
// entry whose file name is too long for the file system, or that this run has already written to
// (two entries of one name), gets a shortened or numbered name, also noted. Posts JN_WRITING with each output path and
// JN_PROGRESS; the caller reports the end. Each file is written under a temporary name and takes
// the entry's name only when it is whole, replacing an existing file of that name then (never the
// container itself); a compressed entry is unpacked where it lies in the container, and must come
// out at its record's size with a matching checksum; after a failure or a cancel no
// part of the entry being written is left.
// Failures end the run: those of OpenContainerForReading (kOlderFormat: use the legacy decoder),
// kDamaged and kCannotRead (the container), kCancelled.
Result DecryptContainer(const OperationContext& context, const std::string& containerPath,
                        const std::string& outputFolder, const std::string& password,
                        const std::vector<std::int32_t>& selection, DecryptReport* report);

}  // namespace tvx
