// One entry of a container as a listing shows it, whatever its format. Plain value type.
#pragma once

#include <cstdint>
#include <string>

#include "engine/utf8_text.h"

namespace tvx {

struct ListedEntry {
  Utf8Text name;
  Utf8Text path;             // as packed
  std::uint32_t size = 0;    // the low 32 bits of the source size
  std::uint32_t timeStamp = 0;
  // Formats with folders only: where below the output folder the entry is restored (narrow, with
  // the platform's separators), and whether it is a folder. Empty for a format whose entries land
  // directly in the output folder under their name.
  std::string treePath;
  bool folder = false;
};

}  // namespace tvx
