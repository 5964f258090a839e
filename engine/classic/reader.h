// Opening a classic container for the readers (listing, decrypt, test, delete): the marker, the
// password check and a header count the file can hold, and the check that a record's sizes are
// ones the format can produce.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "engine/classic/format.h"
#include "engine/cipher/key_derivation.h"
#include "engine/password.h"
#include "engine/result.h"
#include "platform/file_system.h"

namespace tvx {

struct OpenedContainer {
  std::unique_ptr<platform::File> file;  // positioned at the first record after a successful open
  KeyAndIv keys;
  std::int64_t size = 0;  // bytes in the file
  std::int32_t count = 0;
  std::uint8_t marker[kMarkerSize];  // the 12 plain bytes as read
  std::uint8_t header[kHeaderSize];  // the header decrypted
};

// The first step, before any password: takes over `file`, whose first `markerCount` bytes (at
// most kMarkerSize) were read into `marker` and which is `size` bytes long. Returns ok for a
// classic marker, else kNotContainer (too short or no marker); failures name `path`.
Result AttachClassic(std::unique_ptr<platform::File> file, std::int64_t size, const std::uint8_t* marker,
                     std::size_t markerCount, const std::string& path, OpenedContainer* out);

// The second step: derives the keys from `password` and reads the header. Returns ok (the file
// then at the first record), kWrongPassword, kDamaged (a header cut short, or a count of more
// records than the file has room for); failures name `path`.
Result UnlockClassic(OpenedContainer* container, const std::string& path, const Password& password);

// Puts the file back at the first record, for the next operation over the same opened container;
// kCannotRead (naming `path`) when it cannot seek there.
Result RewindClassic(OpenedContainer& container, const std::string& path);

// True when the record's sizes could have been written: none negative, the stored size is the
// data size rounded up to a multiple of 16, and a stored entry's source size is its data size (a
// compressed entry's source size is checked against its archive). Anything else is a damaged
// record.
bool HasSoundSizes(const EntryRecord& record);

// Bytes between the file's position and its end (0 when the position is past the end or unknown).
std::int64_t BytesLeft(OpenedContainer& container);

// Reads the next record of an opened container into *record, checking that its sizes are sound.
// Returns ok, or kDamaged (naming the container at `path`) for a short or unsound record.
Result ReadSoundRecord(OpenedContainer& container, const std::string& path, AesContext& context,
                       EntryRecord* record);

}  // namespace tvx
