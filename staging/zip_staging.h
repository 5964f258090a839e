// The optional zip step: a file is packed into a one-item ZIP archive before it is encrypted and
// unpacked again after decryption. The only user of zlib and minizip. Each call owns its reader
// or writer, so calls on different threads do not interfere.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/file_system.h"

namespace tvx {

// The item name every staged archive uses.
inline constexpr char kStagedItemName[] = "TVXFile";

// True when the name's extension (after the last ".", compared in lower case) marks an already
// compressed type, which is stored without staging.
bool IsPrecompressedExtension(std::string_view name);

struct StagedArchive {
  std::int64_t sourceSize = 0;   // the bytes packed
  std::int64_t archiveSize = 0;
  std::string path;              // the name the archive was created under
};

// Packs `sourcePath` into a new archive as one deflated item named "TVXFile". The archive is
// created only where no file exists: when `archivePath` is taken, another name in the same folder
// is tried, so no existing file is ever replaced. On success fills *staged and returns true. On
// failure returns false, stores the operating system's reason in *reason (kOk when the failure
// was none of its own, such as a source that became shorter) and removes any archive it had
// created.
bool StageFileAsZip(platform::FileSystem& fs, const std::string& sourcePath, const std::string& archivePath,
                    StagedArchive* staged, platform::Error* reason);

// Extracts the first item (stored or deflated) of the archive into `outputPath`, creating or
// replacing that file, which then carries the item's time stamp as its modification time. Returns false when the archive cannot be opened, is not a ZIP archive, has
// no item, its data is corrupt, or the output cannot be written; *reason then holds the operating
// system's reason, or kOk when the archive itself is at fault.
bool ExtractStagedZip(platform::FileSystem& fs, const std::string& archivePath, const std::string& outputPath,
                      platform::Error* reason);

// Extracts the first item of the archive read through `archive` into `out`, written from its
// position on (a stream such as standard output: nothing is created, renamed or removed). Returns
// false as ExtractStagedZip does; `out` may then hold part of the item.
bool ExtractStagedZipTo(platform::File& archive, platform::File& out, platform::Error* reason);

}  // namespace tvx
