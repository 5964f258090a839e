// Unpacking the first item of an archive read through a stream, with its size held to a limit.
#include <unzip.h>
#include <zlib.h>

#include <ctime>
#include <memory>

#include "staging/zip_io.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;
constexpr uLong kEncryptedFlag = 1;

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

// Copies the reader's current item into `out`, which must end up holding exactly the size the
// archive announces, checksum matched, and no more than `limit` bytes.
ZipOutcome CopyCurrentItem(unzFile zip, platform::File& out, std::int64_t limit, ZipProgress* progress,
                           UnpackedItem* item) {
  unz_file_info64 info{};
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return {ZipStatus::kDamaged};
  item->itemTime = ItemTime(info);
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return {ZipStatus::kDamaged};
  if (info.flag & kEncryptedFlag) return {ZipStatus::kDamaged};
  // Announced larger than allowed: refused before a byte is written.
  if (info.uncompressed_size > static_cast<ZPOS64_T>(limit)) return {ZipStatus::kTooLarge};
  if (unzOpenCurrentFile(zip) != UNZ_OK) return {ZipStatus::kDamaged};

  auto buffer = std::make_unique_for_overwrite<char[]>(kCopyBuffer);
  ZipOutcome outcome;
  std::int64_t total = 0;
  for (;;) {
    const int n = unzReadCurrentFile(zip, buffer.get(), static_cast<unsigned>(kCopyBuffer));
    if (n == 0) break;
    if (n < 0) {
      outcome = {ZipStatus::kDamaged};
      break;
    }
    if (n > limit - total) {
      outcome = {ZipStatus::kTooLarge};
      break;
    }
    if (!out.Write(buffer.get(), static_cast<std::size_t>(n))) {
      outcome = {ZipStatus::kOutputFailed, out.LastError()};
      break;
    }
    total += n;
    if (progress && !progress->Advanced(n)) {
      outcome = {ZipStatus::kStopped};
      break;
    }
  }
  item->size = total;
  // The checksum is only verified when the item was read to its announced end.
  if (outcome.ok() && static_cast<ZPOS64_T>(total) != info.uncompressed_size) outcome = {ZipStatus::kDamaged};
  if (unzCloseCurrentFile(zip) != UNZ_OK && outcome.ok()) outcome = {ZipStatus::kDamaged};
  return outcome;
}

}  // namespace

ZipOutcome UnpackFirstItem(staging::ByteStream& archive, platform::File& out, std::int64_t limit,
                           ZipProgress* progress, UnpackedItem* item) {
  *item = UnpackedItem{};
  staging::ZipStreamIo io(archive);
  unzFile zip = unzOpen2_64(nullptr, io.functions());
  if (!zip) return io.failed() ? ZipOutcome{ZipStatus::kStreamFailed, io.reason()} : ZipOutcome{ZipStatus::kDamaged};
  ZipOutcome outcome{ZipStatus::kDamaged};
  if (unzGoToFirstFile(zip) == UNZ_OK) outcome = CopyCurrentItem(zip, out, limit, progress, item);
  unzClose(zip);
  // A stream that failed underneath is why the archive looked damaged.
  if (io.failed() && (outcome.ok() || outcome.status == ZipStatus::kDamaged)) {
    outcome = {ZipStatus::kStreamFailed, io.reason()};
  }
  return outcome;
}

}  // namespace tvx
