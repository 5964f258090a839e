// Packing one file into a one-item archive written through a stream.
#include <zip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <memory>

#include "staging/zip_io.h"
#include "staging/zip_stream.h"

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

// The item's time stamp: the file's modification time in local time, as zip tools store it.
zip_fileinfo ItemInfo(std::optional<std::int64_t> modificationTime) {
  zip_fileinfo info{};
  if (!modificationTime) return info;
  std::time_t seconds = static_cast<std::time_t>(*modificationTime);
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

}  // namespace

ZipOutcome PackSingleItemArchive(platform::File& source, std::int64_t sourceSize,
                                 std::optional<std::int64_t> modificationTime, staging::ByteStream& archive,
                                 ZipProgress* progress) {
  ZipOutcome outcome;
  auto fail = [&](ZipStatus status, platform::Error reason = platform::Error::kOk) {
    if (outcome.ok()) outcome = {status, reason};
  };
  staging::ZipStreamIo io(archive);
  zipFile zip = zipOpen2_64(nullptr, APPEND_STATUS_CREATE, nullptr, io.functions());
  if (!zip) return {ZipStatus::kStreamFailed, io.reason()};
  const zip_fileinfo info = ItemInfo(modificationTime);
  const int zip64 = sourceSize >= kZip64Threshold ? 1 : 0;
  if (zipOpenNewFileInZip3_64(zip, kStagedItemName, &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                              kStagingDeflateLevel, 0, -MAX_WBITS, DEF_MEM_LEVEL, Z_DEFAULT_STRATEGY, nullptr, 0,
                              zip64) != ZIP_OK) {
    fail(ZipStatus::kStreamFailed);
  } else {
    // Exactly the measured bytes: a file that grows meanwhile adds nothing, one that shrinks
    // fails, so the item always holds what the caller records.
    auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
    std::int64_t left = sourceSize;
    while (outcome.ok() && left > 0 && !io.failed()) {
      const std::size_t want = static_cast<std::size_t>(std::min<std::int64_t>(left, kCopyBuffer));
      const std::int64_t got = source.Read(buffer.get(), want);
      if (got < 0) {
        fail(ZipStatus::kSourceFailed, source.LastError());
      } else if (got == 0) {
        fail(ZipStatus::kSourceChanged);
      } else if (zipWriteInFileInZip(zip, buffer.get(), static_cast<unsigned>(got)) != ZIP_OK) {
        fail(ZipStatus::kStreamFailed);
      } else {
        left -= got;
        if (progress && !progress->Advanced(got)) fail(ZipStatus::kStopped);
      }
    }
    if (zipCloseFileInZip(zip) != ZIP_OK) fail(ZipStatus::kStreamFailed);
  }
  if (zipClose(zip, nullptr) != ZIP_OK) fail(ZipStatus::kStreamFailed);
  // The stream's own failure says more than minizip's answer to it.
  if (io.failed() && (outcome.ok() || outcome.status == ZipStatus::kStreamFailed)) {
    outcome = {ZipStatus::kStreamFailed, io.reason()};
  }
  return outcome;
}

}  // namespace tvx
