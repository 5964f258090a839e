// Turns fuzzer bytes into a container: the bytes are the plain header, records and data, and
// this encrypts them with a known password the way a writer would, so that the readers get
// past the password check and meet the structure. Records are found by the stored size their
// plain text claims; data shorter than that ends the file early, as a damaged container would.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/cipher/aes.h"
#include "engine/classic/format.h"
#include "engine/cipher/key_derivation.h"

namespace tvx::fuzzing {

inline constexpr char kPassword[] = "fuzz-password";

struct BuiltEntry {
  EntryRecord record;          // as the plain text parses
  std::int64_t dataBytes = 0;  // data bytes present in the file after the record
};

struct BuiltContainer {
  std::string bytes;
  bool headerComplete = false;
  std::int64_t declaredCount = 0;
  std::vector<BuiltEntry> entries;  // only records present in full
};

inline BuiltContainer BuildContainer(const std::uint8_t* data, std::size_t size) {
  BuiltContainer out;
  const KeyAndIv keys = DeriveKeyAndIv(kPassword);
  std::uint8_t marker[kMarkerSize];
  MakeMarker(marker, 0, 0);
  out.bytes.assign(reinterpret_cast<const char*>(marker), sizeof marker);

  std::size_t pos = 0;
  // The header: the magic is forced unless the input starts with '!', so that both paths occur.
  std::uint8_t header[kHeaderSize] = {};
  const std::size_t headerBytes = std::min(size, sizeof header);
  std::memcpy(header, data, headerBytes);
  if (headerBytes == sizeof header && header[0] != '!') std::memcpy(header, kHeaderMagic, kHeaderMagicSize);
  pos = headerBytes;
  out.headerComplete = headerBytes == sizeof header;
  if (out.headerComplete) ParseContainerHeader(header, &out.declaredCount);
  EncipherHeader(keys, header);
  out.bytes.append(reinterpret_cast<const char*>(header), headerBytes);

  while (pos < size) {
    std::uint8_t record[kRecordSize] = {};
    const std::size_t recordBytes = std::min(size - pos, sizeof record);
    std::memcpy(record, data + pos, recordBytes);
    pos += recordBytes;
    BuiltEntry entry;
    entry.record = ParseEntryRecord(record);
    AesContext context;
    EncipherRecord(keys, context, record);
    out.bytes.append(reinterpret_cast<const char*>(record), recordBytes);
    if (recordBytes < sizeof record) break;

    const std::int64_t stored = std::max<std::int64_t>(entry.record.storedSize, 0);
    const std::size_t dataBytes = static_cast<std::size_t>(std::min<std::int64_t>(stored, static_cast<std::int64_t>(size - pos)));
    std::vector<std::uint8_t> chunk(data + pos, data + pos + dataBytes);
    chunk.resize((dataBytes + 15) / 16 * 16);
    AesCtrApply(context, chunk.data(), chunk.data(), static_cast<std::int32_t>(chunk.size()));
    out.bytes.append(reinterpret_cast<const char*>(chunk.data()), dataBytes);
    pos += dataBytes;
    entry.dataBytes = static_cast<std::int64_t>(dataBytes);
    out.entries.push_back(entry);
  }
  return out;
}

}  // namespace tvx::fuzzing
