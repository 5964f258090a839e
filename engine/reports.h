// What the container operations report besides their result, the same for every format. Plain
// value types.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/output/names.h"
#include "engine/result.h"
#include "engine/utf8_text.h"

namespace tvx {

// What a decryption did.
struct DecryptReport {
  struct Renamed {
    Utf8Text storedName;     // the entry's stored name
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

enum class EntryState {
  kWhole,         // every byte checked (sealed), or the CRC of a compressed entry agreed (classic)
  kDamaged,
  kNotCheckable,  // a stored entry of the classic format, which carries nothing to check it by
};

struct TestedEntry {
  std::int32_t index = 0;
  Utf8Text name;
  EntryState state = EntryState::kWhole;
};

struct TestReport {
  bool sealed = false;               // every byte of the container was authenticated
  std::vector<TestedEntry> entries;  // the chosen ones, in container order
};

struct AddedCounts {
  std::int32_t added = 0;  // entries appended
  std::int32_t total = 0;  // entries the container holds now

  bool operator==(const AddedCounts&) const = default;
};

struct DeletedCounts {
  std::int32_t removed = 0;    // entries removed (a position listed twice counts once)
  std::int32_t remaining = 0;  // entries the container holds now

  bool operator==(const DeletedCounts&) const = default;
};

// One entry written to a stream.
struct StreamedEntry {
  Utf8Text name;           // the entry's stored name
  std::int64_t size = 0;   // bytes written
};

}  // namespace tvx
