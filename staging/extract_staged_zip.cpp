// Unpacking the first item of an archive. The item is written to a new file beside the output and
// renamed over the output only once it is complete and its checksum matched, so a failed
// extraction never leaves a partial file under the output's name.
#include <unzip.h>
#include <zlib.h>

#include <cstdint>
#include <vector>

#include "platform/file_system.h"
#include "platform/path.h"
#include "staging/new_file.h"
#include "staging/zip_io.h"
#include "staging/zip_staging.h"

namespace tvx {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;
constexpr uLong kEncryptedFlag = 1;

// Creates the missing folders on the way to `path` (not `path` itself).
void CreateFoldersFor(platform::FileSystem& fs, const std::string& path) {
  const std::string folder = platform::FolderPart(path);
  if (folder.empty() || platform::Exists(fs, folder)) return;
  CreateFoldersFor(fs, folder);
  fs.CreateDirectory(folder);
}

// Copies the reader's current item into `out`; true when every byte the item's header announces
// arrived and its checksum matched. A failed write stores its reason in *reason.
bool CopyCurrentItem(unzFile zip, platform::File& out, platform::Error* reason) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return false;
  if (info.flag & kEncryptedFlag) return false;
  if (unzOpenCurrentFile(zip) != UNZ_OK) return false;

  std::vector<char> buffer(kCopyBuffer);
  std::uint64_t total = 0;
  bool ok = true;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
    if (n == 0) break;
    if (n < 0) {
      ok = false;
      break;
    }
    if (!out.Write(buffer.data(), static_cast<std::size_t>(n))) {
      *reason = out.LastError();
      ok = false;
      break;
    }
    total += static_cast<std::uint64_t>(n);
  }
  // The checksum is only verified when the item was read to its announced end.
  ok = ok && total == info.uncompressed_size;
  ok = unzCloseCurrentFile(zip) == UNZ_OK && ok;
  return ok;
}

}  // namespace

bool ExtractStagedZip(platform::FileSystem& fs, const std::string& archivePath, const std::string& outputPath,
                      platform::Error* reason) {
  *reason = platform::Error::kOk;
  auto archive = fs.OpenForRead(archivePath, reason);
  if (!archive) return false;
  staging::ZipFileIo io(*archive);
  unzFile zip = unzOpen2_64(archivePath.c_str(), io.functions());
  if (!zip) {  // not a ZIP archive: nothing has been created
    *reason = io.reason();
    return false;
  }
  bool ok = unzGoToFirstFile(zip) == UNZ_OK;

  staging::NewFile part;
  if (ok) {
    CreateFoldersFor(fs, outputPath);
    part = staging::CreateNewFile(fs, outputPath + ".part", reason);
    ok = part.file != nullptr;
  }
  if (ok) ok = CopyCurrentItem(zip, *part.file, reason);
  unzClose(zip);
  if (io.failed()) {
    ok = false;
    *reason = io.reason();
  }

  if (part.file) {
    if (!part.file->Close() && ok) {
      ok = false;
      *reason = part.file->LastError();
    }
    if (ok) {
      *reason = fs.SetPermissions(part.path, platform::NewFilePermissions());
      if (*reason == platform::Error::kOk) *reason = fs.Rename(part.path, outputPath);
      ok = *reason == platform::Error::kOk;
    }
    if (!ok) fs.Remove(part.path);  // ours: created exclusively above
  }
  return ok;
}

}  // namespace tvx
