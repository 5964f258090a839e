// What the encrypt operations of every format are handed: the files to pack and how.
#pragma once

#include <cstdint>
#include <string>

#include "engine/utf8_text.h"

namespace tvx {

struct EncryptSource {
  std::string path;          // narrow path of the file (or, for formats with folders, folder) to pack
  std::uint32_t timeStamp;   // stored in the entry's record (the caller passes the last-access time)
  // The last component of the path as typed, for formats that store UTF-8 names, so that they need
  // no way back from the narrow path. Empty: the format converts the narrow last component, once.
  Utf8Text name = {};
};

// The numbers are the dialog's compression modes.
enum class CompressionMode : std::int32_t {
  kStore = 0,  // every source as it is
  kZip = 2,    // every source whose extension is not already compressed is compressed
};

}  // namespace tvx
