// Unpacking the first item of an archive. The item is written to a new file beside the output and
// renamed over the output only once it is complete and its checksum matched, so a failed
// extraction never leaves a partial file under the output's name.
#include <unzip.h>
#include <zlib.h>

#include <cstdint>
#include <ctime>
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

// The item's time stamp, stored as local time the way zip tools write it, in seconds since 1970;
// -1 when it names no moment.
std::int64_t ItemTime(const unz_file_info64& info) {
  std::tm local{};
  local.tm_sec = static_cast<int>(info.tmu_date.tm_sec);
  local.tm_min = static_cast<int>(info.tmu_date.tm_min);
  local.tm_hour = static_cast<int>(info.tmu_date.tm_hour);
  local.tm_mday = static_cast<int>(info.tmu_date.tm_mday);
  local.tm_mon = static_cast<int>(info.tmu_date.tm_mon);
  local.tm_year = static_cast<int>(info.tmu_date.tm_year) - 1900;
  local.tm_isdst = -1;  // as the clock read then
  return static_cast<std::int64_t>(std::mktime(&local));
}

// Copies the reader's current item into `out`; true when every byte the item's header announces
// arrived and its checksum matched. Stores the item's time stamp in *itemTime, and the reason of
// a failed write in *reason.
bool CopyCurrentItem(unzFile zip, platform::File& out, std::int64_t* itemTime, platform::Error* reason) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  *itemTime = ItemTime(info);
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

bool ExtractStagedZipTo(platform::File& archive, platform::File& out, platform::Error* reason) {
  *reason = platform::Error::kOk;
  staging::ZipFileIo io(archive);
  unzFile zip = unzOpen2_64("", io.functions());
  if (!zip) {
    *reason = io.reason();
    return false;
  }
  std::int64_t itemTime = -1;
  bool ok = unzGoToFirstFile(zip) == UNZ_OK && CopyCurrentItem(zip, out, &itemTime, reason);
  unzClose(zip);
  if (io.failed()) {
    *reason = io.reason();
    return false;
  }
  return ok;
}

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
  std::int64_t itemTime = -1;
  if (ok) ok = CopyCurrentItem(zip, *part.file, &itemTime, reason);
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
      // The restored file carries its source's time, as the archive recorded it.
      if (*reason == platform::Error::kOk && itemTime >= 0) *reason = fs.SetTimes(part.path, itemTime);
      if (*reason == platform::Error::kOk) *reason = fs.Rename(part.path, outputPath);
      ok = *reason == platform::Error::kOk;
    }
    if (!ok) fs.Remove(part.path);  // ours: created exclusively above
  }
  return ok;
}

}  // namespace tvx
