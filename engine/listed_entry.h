// One entry of a container as a listing shows it, whatever its format. Plain value type.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/utf8_text.h"

namespace tvx {

struct ListedEntry {
  Utf8Text name;
  Utf8Text path;             // as packed
  // As the format stores them: the classic record's low 32 bits of the source size and its 32-bit
  // time, the sealed record's 64-bit size and time (which may lie before 1970).
  std::int64_t size = 0;
  std::int64_t timeStamp = 0;  // seconds since 1970
  // Formats with folders only: where below the output folder the entry is restored (narrow, with
  // the platform's separators), and whether it is a folder. Empty for a format whose entries land
  // directly in the output folder under their name.
  std::string treePath;
  bool folder = false;
  // The entry's content in bytes, whole (size above may be cut to 32 bits): what a reader of it
  // gives (Container::OpenEntry).
  std::int64_t contentSize = 0;
  // The permission bits the record keeps; nullopt for a format that keeps none.
  std::optional<std::uint32_t> mode;
};

}  // namespace tvx
