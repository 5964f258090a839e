// The number and text parsers of the container format on any bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <string_view>

#include "engine/classic/format.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)tvx::ParseDecimal64(text);
  (void)tvx::ClassifyMarker(data, size);

  std::uint8_t header[tvx::kHeaderSize] = {};
  std::memcpy(header, data, std::min(size, sizeof header));
  std::int64_t count = -1;
  if (tvx::ParseContainerHeader(header, &count) && count < 0) std::abort();

  std::uint8_t record[tvx::kRecordSize] = {};
  std::memcpy(record, data, std::min(size, sizeof record));
  tvx::EntryRecord parsed = tvx::ParseEntryRecord(record);
  // Parsed texts come from their fields only, trimmed.
  if (parsed.name.size() > tvx::kTextFieldWidth || parsed.path.size() > tvx::kTextFieldWidth) std::abort();
  if (!parsed.name.empty() && (parsed.name.front() == ' ' || parsed.name.back() == ' ')) std::abort();

  // What the writer accepts, the reader gives back unchanged.
  std::uint8_t formatted[tvx::kRecordSize];
  if (tvx::FormatEntryRecord(parsed, formatted)) {
    tvx::EntryRecord again = tvx::ParseEntryRecord(formatted);
    if (again.name != parsed.name || again.path != parsed.path || again.timeStamp != parsed.timeStamp ||
        again.sourceSize != parsed.sourceSize || again.dataSize != parsed.dataSize ||
        again.storedSize != parsed.storedSize || again.kind != parsed.kind) {
      std::abort();
    }
  }
  return 0;
}
