// What the encrypt operations of every format are handed: the files to pack and how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/utf8_text.h"
#include "platform/file_system.h"

namespace tvx {

struct EncryptSource {
  std::string path;          // narrow path of the file (or, for formats with folders, folder) to pack
  std::uint32_t timeStamp;   // stored in the entry's record (the caller passes the last-access time)
  // The last component of the path as typed, for formats that store UTF-8 names, so that they need
  // no way back from the narrow path. Empty: the format converts the narrow last component, once.
  Utf8Text name = {};
  // What the caller's own look at the path (FileSystem::Stat) found just before, so that many
  // files are not each looked at twice; empty: the operation looks itself. The file's size and
  // kind are taken again from the file when it is opened.
  std::optional<platform::FileInfo> examined = {};
};

// The source's examined information, or the file system's look at its path.
inline std::optional<platform::FileInfo> LookAt(platform::FileSystem& fs, const EncryptSource& source) {
  return source.examined ? source.examined : fs.Stat(source.path);
}

// The numbers are the dialog's compression modes.
enum class CompressionMode : std::int32_t {
  kStore = 0,  // every source as it is
  kZip = 2,    // every source whose extension is not already compressed is compressed
};

}  // namespace tvx
