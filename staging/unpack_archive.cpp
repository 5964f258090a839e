// Unpacking the first item of an archive read through a stream, with its size held to a limit.
// minizip finds the item and its data; the data is then inflated here with zlib, because the
// zip reader counts an item's bytes in 32 bits where the archive gives their number only in its
// 64-bit (ZIP64) fields, and stops 4 GiB into larger items.
#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

#include "staging/zip_io.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

constexpr std::size_t kCopyBuffer = 64 * 1024;
constexpr uLong kEncryptedFlag = 1;
constexpr ZPOS64_T kNoSize32 = 0xFFFFFFFF;  // the 32-bit field's mark for "see the ZIP64 field"
constexpr unsigned kZip64ExtraId = 0x0001;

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

std::uint64_t Little(const std::uint8_t* bytes, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes[i];
  return value;
}

// Takes the sizes that the central directory's ZIP64 field holds in place of 32-bit fields that
// say 0xFFFFFFFF (uncompressed first, then compressed). False when such a field is missing.
bool ApplyZip64Sizes(const std::uint8_t* extra, std::size_t size, ZPOS64_T* uncompressed, ZPOS64_T* compressed) {
  const bool needUncompressed = *uncompressed == kNoSize32;
  const bool needCompressed = *compressed == kNoSize32;
  if (!needUncompressed && !needCompressed) return true;
  for (std::size_t at = 0; at + 4 <= size;) {
    const unsigned id = static_cast<unsigned>(Little(extra + at, 2));
    const std::size_t length = static_cast<std::size_t>(Little(extra + at + 2, 2));
    const std::uint8_t* field = extra + at + 4;
    if (at + 4 + length > size) return false;
    if (id == kZip64ExtraId) {
      std::size_t used = 0;
      if (needUncompressed) {
        if (used + 8 > length) return false;
        *uncompressed = Little(field + used, 8);
        used += 8;
      }
      if (needCompressed) {
        if (used + 8 > length) return false;
        *compressed = Little(field + used, 8);
      }
      return true;
    }
    at += 4 + length;
  }
  return false;
}

// Moves the item's data (at `offset` in `archive`, `compressed` bytes, stored or raw deflate) into
// `out`: exactly `expected` bytes with checksum `crc`, never more than `limit`.
ZipOutcome CopyData(staging::ByteStream& archive, ZPOS64_T offset, ZPOS64_T compressed, bool deflated,
                    std::int64_t expected, uLong crc, platform::File& out, std::int64_t limit,
                    ZipProgress* progress, UnpackedItem* item) {
  if (!archive.Seek(static_cast<std::int64_t>(offset), platform::SeekFrom::kBegin)) {
    return {ZipStatus::kDamaged};
  }
  auto in = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBuffer);
  auto buffer = std::make_unique_for_overwrite<std::uint8_t[]>(kCopyBuffer);
  z_stream inflater{};
  if (deflated && inflateInit2(&inflater, -MAX_WBITS) != Z_OK) return {ZipStatus::kDamaged};
  struct End {
    z_stream* stream;
    ~End() {
      if (stream) inflateEnd(stream);
    }
  } end{deflated ? &inflater : nullptr};

  ZipOutcome outcome;
  std::int64_t total = 0;
  uLong sum = crc32(0, Z_NULL, 0);
  ZPOS64_T left = compressed;
  bool finished = !deflated && compressed == 0;
  while (outcome.ok() && !finished) {
    // Input: the next piece of the item's data, when the last one is used up.
    if ((!deflated || inflater.avail_in == 0) && left > 0) {
      const std::size_t want = static_cast<std::size_t>(std::min<ZPOS64_T>(left, kCopyBuffer));
      const std::int64_t got = archive.Read(in.get(), want);
      if (got < 0) return {ZipStatus::kStreamFailed, archive.LastError()};
      if (got == 0) return {ZipStatus::kDamaged};  // the archive ends inside the item
      left -= static_cast<ZPOS64_T>(got);
      inflater.next_in = in.get();
      inflater.avail_in = static_cast<uInt>(got);
    }
    std::size_t produced = 0;
    const std::uint8_t* bytes = nullptr;
    if (deflated) {
      inflater.next_out = buffer.get();
      inflater.avail_out = static_cast<uInt>(kCopyBuffer);
      const int status = inflate(&inflater, Z_NO_FLUSH);
      produced = kCopyBuffer - inflater.avail_out;
      bytes = buffer.get();
      if (status == Z_STREAM_END) {
        finished = true;
      } else if (status != Z_OK && !(status == Z_BUF_ERROR && produced > 0)) {
        return {ZipStatus::kDamaged};
      } else if (produced == 0 && inflater.avail_in == 0 && left == 0) {
        return {ZipStatus::kDamaged};  // the data ends before the deflate stream does
      }
    } else {
      produced = inflater.avail_in;
      bytes = in.get();
      inflater.avail_in = 0;
      finished = left == 0;
    }
    if (static_cast<std::int64_t>(produced) > limit - total) return {ZipStatus::kTooLarge};
    if (produced > 0 && !out.Write(bytes, produced)) return {ZipStatus::kOutputFailed, out.LastError()};
    sum = crc32(sum, bytes, static_cast<uInt>(produced));
    total += static_cast<std::int64_t>(produced);
    item->size = total;
    if (produced > 0 && progress && !progress->Advanced(static_cast<std::int64_t>(produced))) {
      return {ZipStatus::kStopped};
    }
  }
  if (total != expected || sum != crc) return {ZipStatus::kDamaged};
  return outcome;
}

// Copies the reader's current item into `out`, which must end up holding exactly the size the
// archive announces, checksum matched, and no more than `limit` bytes.
ZipOutcome CopyCurrentItem(unzFile zip, staging::ByteStream& archive, platform::File& out, std::int64_t limit,
                           ZipProgress* progress, UnpackedItem* item) {
  unz_file_info64 info{};
  std::vector<std::uint8_t> extra(0xFFFF);
  if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, extra.data(), static_cast<uLong>(extra.size()), nullptr, 0) !=
      UNZ_OK) {
    return {ZipStatus::kDamaged};
  }
  item->itemTime = ItemTime(info);
  if (info.compression_method != 0 && info.compression_method != Z_DEFLATED) return {ZipStatus::kDamaged};
  if (info.flag & kEncryptedFlag) return {ZipStatus::kDamaged};
  ZPOS64_T uncompressed = info.uncompressed_size;
  ZPOS64_T compressed = info.compressed_size;
  const std::size_t extraSize = std::min<std::size_t>(info.size_file_extra, extra.size());
  if (!ApplyZip64Sizes(extra.data(), extraSize, &uncompressed, &compressed)) return {ZipStatus::kDamaged};
  // Announced larger than allowed: refused before a byte is written.
  if (uncompressed > static_cast<ZPOS64_T>(limit)) return {ZipStatus::kTooLarge};
  // Opened raw only to find where the data starts (past the local header, whose sizes may differ).
  if (unzOpenCurrentFile2(zip, nullptr, nullptr, 1) != UNZ_OK) return {ZipStatus::kDamaged};
  const ZPOS64_T offset = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);
  return CopyData(archive, offset, compressed, info.compression_method == Z_DEFLATED,
                  static_cast<std::int64_t>(uncompressed), info.crc, out, limit, progress, item);
}

}  // namespace

ZipOutcome UnpackFirstItem(staging::ByteStream& archive, platform::File& out, std::int64_t limit,
                           ZipProgress* progress, UnpackedItem* item) {
  *item = UnpackedItem{};
  staging::ZipStreamIo io(archive);
  unzFile zip = unzOpen2_64(nullptr, io.functions());
  if (!zip) return io.failed() ? ZipOutcome{ZipStatus::kStreamFailed, io.reason()} : ZipOutcome{ZipStatus::kDamaged};
  ZipOutcome outcome{ZipStatus::kDamaged};
  if (unzGoToFirstFile(zip) == UNZ_OK) outcome = CopyCurrentItem(zip, archive, out, limit, progress, item);
  unzClose(zip);
  // A stream that failed underneath is why the archive looked damaged.
  if (io.failed() && (outcome.ok() || outcome.status == ZipStatus::kDamaged)) {
    outcome = {ZipStatus::kStreamFailed, io.reason()};
  }
  return outcome;
}

}  // namespace tvx
