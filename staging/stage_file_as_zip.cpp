// Packing one source file into a new one-item archive.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <memory>

#include "platform/file_system.h"
#include "staging/new_file.h"
#include "staging/zip_io.h"
#include "staging/zip_staging.h"

namespace tvx {
namespace {

// Measured on 64 MiB of text documents (docs/performance.md): level 6 is within 0.7% of level 9's
// size at 57% of its time, and is the fastest level whose output stays as small as zip -6's;
// level 5 saves a quarter of the deflate time but grows the output by 1.3%.
constexpr int kStagingDeflateLevel = 6;
constexpr std::size_t kCopyBuffer = 64 * 1024;
// Deflate can grow incompressible data slightly; below this source size neither the item's sizes
// nor its offsets can reach the 32-bit limit, so the archive needs no ZIP64 records.
constexpr std::int64_t kZip64Threshold = 0xF0000000;

// The item's time stamp: the source's modification time in local time, as zip tools store it.
zip_fileinfo ItemInfo(platform::FileSystem& fs, const std::string& sourcePath) {
  zip_fileinfo info{};
  auto stat = fs.Stat(sourcePath);
  if (!stat) return info;
  std::time_t seconds = static_cast<std::time_t>(stat->modification_time);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return info;
  info.tmz_date.tm_sec = static_cast<uInt>(local.tm_sec);
  info.tmz_date.tm_min = static_cast<uInt>(local.tm_min);
  info.tmz_date.tm_hour = static_cast<uInt>(local.tm_hour);
  info.tmz_date.tm_mday = static_cast<uInt>(local.tm_mday);
  info.tmz_date.tm_mon = static_cast<uInt>(local.tm_mon);
  info.tmz_date.tm_year = static_cast<uInt>(local.tm_year + 1900);
  return info;
}

// Writes the archive into `archive` (already created, empty). Exactly `sourceSize` bytes of the
// source are packed; a source that ends before that fails, so the item always holds the number of
// bytes the caller was told. A failure of the operating system's stores its reason in *reason.
bool WriteArchive(platform::File& source, std::int64_t sourceSize, const zip_fileinfo& info,
                  platform::File& archive, platform::Error* reason) {
  staging::ZipFileIo io(archive);
  zipFile zip = zipOpen2_64(nullptr, APPEND_STATUS_CREATE, nullptr, io.functions());
  if (!zip) return false;
  const int zip64 = sourceSize >= kZip64Threshold ? 1 : 0;
  bool ok = zipOpenNewFileInZip3_64(zip, kStagedItemName, &info, nullptr, 0, nullptr, 0, nullptr,
                                    Z_DEFLATED, kStagingDeflateLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                    Z_DEFAULT_STRATEGY, nullptr, 0, zip64) == ZIP_OK;
  if (ok) {
    auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
    std::int64_t left = sourceSize;
    while (ok && left > 0 && !io.failed()) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyBuffer));
      const std::int64_t got = source.Read(buffer.get(), want);
      if (got <= 0) {
        if (got < 0) *reason = source.LastError();
        ok = false;  // an I/O error, or the source became shorter than measured
        break;
      }
      ok = zipWriteInFileInZip(zip, buffer.get(), static_cast<unsigned>(got)) == ZIP_OK;
      left -= got;
    }
    ok = zipCloseFileInZip(zip) == ZIP_OK && ok;
  }
  // zipClose also closes the archive file, through the io's close function.
  ok = zipClose(zip, nullptr) == ZIP_OK && ok;
  if (io.failed()) *reason = io.reason();
  return ok && !io.failed();
}

}  // namespace

bool StageFileAsZip(platform::FileSystem& fs, const std::string& sourcePath, const std::string& archivePath,
                    StagedArchive* staged, platform::Error* reason) {
  *reason = platform::Error::kOk;
  // The source stays open from its measurement to the end of packing, so what is packed is what
  // was measured.
  auto source = fs.OpenForRead(sourcePath, reason);
  if (!source) return false;
  const std::int64_t measured = source->Size();
  if (measured < 0) {
    *reason = source->LastError();
    return false;
  }

  staging::NewFile archive = staging::CreateNewFile(fs, archivePath, reason);
  if (!archive.file) return false;
  const bool written = WriteArchive(*source, measured, ItemInfo(fs, sourcePath), *archive.file, reason);
  archive.file->Close();
  source->Close();

  std::int64_t size = -1;
  if (written) {
    if (auto reopened = fs.OpenForRead(archive.path, reason)) size = reopened->Size();
  }
  if (size < 0) {
    fs.Remove(archive.path);  // ours: created exclusively above
    return false;
  }
  staged->sourceSize = measured;
  staged->archiveSize = size;
  staged->path = archive.path;
  return true;
}

}  // namespace tvx
