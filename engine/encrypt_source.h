// What the encrypt operations of every format are handed: the files to pack and how.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "engine/utf8_text.h"
#include "platform/file_system.h"

namespace tvx {

// What packing a file needs of a look at it (FileSystem::Stat), and no more: a long list of files
// keeps one of these per file.
struct ExaminedFile {
  std::int64_t size = 0;
  std::int64_t modification_time = 0;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::uint32_t permissions = 0;
  bool is_regular = false;
  bool is_directory = false;

  static ExaminedFile Of(const platform::FileInfo& info) {
    return {info.size, info.modification_time, info.device, info.inode, info.permissions, info.is_regular,
            info.is_directory};
  }
  // Back as a FileInfo: these fields, the others as a FileInfo starts.
  platform::FileInfo Info() const {
    platform::FileInfo info;
    info.size = size;
    info.modification_time = modification_time;
    info.device = device;
    info.inode = inode;
    info.permissions = permissions;
    info.is_regular = is_regular;
    info.is_directory = is_directory;
    return info;
  }
};

struct EncryptSource {
  std::string path;          // narrow path of the file (or, for formats with folders, folder) to pack
  std::uint32_t timeStamp;   // stored in the entry's record (the caller passes the last-access time)
  // The last component of the path as typed, for formats that store UTF-8 names, so that they need
  // no way back from the narrow path. Empty: the format converts the narrow last component, once.
  Utf8Text name = {};
  // What the caller's own look at the path (FileSystem::Stat) found just before, so that many
  // files are not each looked at twice; empty: the operation looks itself. The file's size and
  // kind are taken again from the file when it is opened.
  std::optional<ExaminedFile> examined = {};
};

// The source's examined information, or the file system's look at its path. Only the fields an
// ExaminedFile keeps are meant to be used.
inline std::optional<platform::FileInfo> LookAt(platform::FileSystem& fs, const EncryptSource& source) {
  return source.examined ? std::optional<platform::FileInfo>(source.examined->Info()) : fs.Stat(source.path);
}

// The numbers are the dialog's compression modes.
enum class CompressionMode : std::int32_t {
  kStore = 0,  // every source as it is
  kZip = 2,    // every source whose extension is not already compressed is compressed
};

}  // namespace tvx
