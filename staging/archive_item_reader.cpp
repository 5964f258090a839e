// Reading the first item of an archive forward. minizip finds the item and its data; the data is
// then inflated here with zlib, because the zip reader counts an item's bytes in 32 bits where the
// archive gives their number only in its 64-bit (ZIP64) fields, and stops 4 GiB into larger items.
#include "staging/archive_item_reader.h"

#include <unzip.h>
#include <zlib.h>

#include <algorithm>
#include <climits>
#include <ctime>
#include <vector>

#include "staging/crc32.h"
#include "staging/zip_io.h"

namespace tvx {
namespace {

constexpr std::size_t kInputBuffer = 64 * 1024;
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

// Where the item's data lies and what it must come to.
struct ItemPlace {
  ZPOS64_T offset = 0;
  ZPOS64_T compressed = 0;
  bool deflated = false;
  std::int64_t expected = 0;
  uLong crc = 0;
};

ZipOutcome PlaceCurrentItem(unzFile zip, std::int64_t limit, ItemPlace* place, UnpackedItem* item) {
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
  // Announced larger than allowed: refused before a byte is read.
  if (uncompressed > static_cast<ZPOS64_T>(limit)) return {ZipStatus::kTooLarge};
  // Opened raw only to find where the data starts (past the local header, whose sizes may differ).
  if (unzOpenCurrentFile2(zip, nullptr, nullptr, 1) != UNZ_OK) return {ZipStatus::kDamaged};
  place->offset = unzGetCurrentFileZStreamPos64(zip);
  unzCloseCurrentFile(zip);
  place->compressed = compressed;
  place->deflated = info.compression_method == Z_DEFLATED;
  place->expected = static_cast<std::int64_t>(uncompressed);
  place->crc = info.crc;
  item->size = place->expected;
  return {};
}

}  // namespace

struct ArchiveItemReader::State {
  ItemPlace place;
  std::int64_t limit = 0;
  bool opened = false;
  z_stream inflater{};
  bool inflating = false;  // inflater initialised
  ZPOS64_T left = 0;       // compressed bytes not yet read
  std::int64_t total = 0;  // item bytes given out
  std::uint32_t sum = 0;
  bool ended = false;    // the item's data ended
  bool checked = false;  // and agreed with the sizes and the checksum
  bool failed = false;
  std::unique_ptr<std::uint8_t[]> in = std::make_unique_for_overwrite<std::uint8_t[]>(kInputBuffer);

  ~State() {
    if (inflating) inflateEnd(&inflater);
  }
  ZipOutcome Fail(ZipOutcome outcome) {
    failed = true;
    return outcome;
  }
  // What the item's data came to, once it ended.
  ZipOutcome Check() {
    if (checked) return {};
    checked = true;
    if (total != place.expected || sum != place.crc) return Fail({ZipStatus::kDamaged});
    return {};
  }
  // Bytes past the announced size: an item that disagrees with itself, or one that is past the
  // limit too.
  ZipOutcome Overgrown(std::size_t extra) {
    return Fail({static_cast<std::int64_t>(extra) > limit - place.expected ? ZipStatus::kTooLarge : ZipStatus::kDamaged});
  }
};

ArchiveItemReader::ArchiveItemReader(staging::ByteStream& archive)
    : archive_(archive), state_(std::make_unique<State>()) {}

ArchiveItemReader::~ArchiveItemReader() = default;

std::int64_t ArchiveItemReader::position() const { return state_->total; }

ZipOutcome ArchiveItemReader::Open(std::int64_t limit, UnpackedItem* item) {
  *item = UnpackedItem{};
  state_->limit = limit;
  ZipOutcome outcome{ZipStatus::kDamaged};
  {
    staging::ZipStreamIo io(archive_);
    unzFile zip = unzOpen2_64(nullptr, io.functions());
    if (!zip) return io.failed() ? ZipOutcome{ZipStatus::kStreamFailed, io.reason()} : ZipOutcome{ZipStatus::kDamaged};
    if (unzGoToFirstFile(zip) == UNZ_OK) outcome = PlaceCurrentItem(zip, limit, &state_->place, item);
    unzClose(zip);
    // A stream that failed underneath is why the archive looked damaged.
    if (io.failed() && (outcome.ok() || outcome.status == ZipStatus::kDamaged)) {
      outcome = {ZipStatus::kStreamFailed, io.reason()};
    }
  }
  if (!outcome.ok()) return outcome;
  state_->opened = true;
  return Rewind();
}

ZipOutcome ArchiveItemReader::Rewind() {
  State& s = *state_;
  if (!s.opened) return {ZipStatus::kDamaged};
  if (!archive_.Seek(static_cast<std::int64_t>(s.place.offset), platform::SeekFrom::kBegin)) {
    return s.Fail({ZipStatus::kDamaged});
  }
  if (s.place.deflated) {
    const int status = s.inflating ? inflateReset(&s.inflater) : inflateInit2(&s.inflater, -MAX_WBITS);
    if (status != Z_OK) return s.Fail({ZipStatus::kDamaged});
    s.inflating = true;
  }
  s.inflater.avail_in = 0;
  s.left = s.place.compressed;
  s.total = 0;
  s.sum = 0;
  s.ended = false;
  s.checked = false;
  s.failed = false;
  return {};
}

ZipOutcome ArchiveItemReader::Read(std::uint8_t* out, std::size_t size, std::size_t* got) {
  State& s = *state_;
  *got = 0;
  if (!s.opened || s.failed) return {ZipStatus::kDamaged};
  if (s.checked) return {};
  while (*got < size && !s.ended) {
    std::size_t produced = 0;
    if (ZipOutcome step = Step(out + *got, size - *got, &produced); !step.ok()) return step;
    if (static_cast<std::int64_t>(produced) > s.place.expected - s.total) {
      return s.Overgrown(static_cast<std::size_t>(s.total + static_cast<std::int64_t>(produced) - s.place.expected));
    }
    s.sum = staging::Crc32(s.sum, out + *got, produced);
    s.total += static_cast<std::int64_t>(produced);
    *got += produced;
  }
  // At the announced end the data must end too, so that the read that reaches it checks it.
  std::uint8_t spill[64];
  while (!s.ended && s.total == s.place.expected) {
    std::size_t produced = 0;
    if (ZipOutcome step = Step(spill, sizeof spill, &produced); !step.ok()) return step;
    if (produced > 0) return s.Overgrown(produced);
  }
  return s.ended ? s.Check() : ZipOutcome{};
}

ZipOutcome ArchiveItemReader::Step(std::uint8_t* out, std::size_t room, std::size_t* produced) {
  State& s = *state_;
  // Input: the next piece of the item's data, when the last one is used up.
  if (s.inflater.avail_in == 0 && s.left > 0) {
    const std::size_t want = static_cast<std::size_t>(std::min<ZPOS64_T>(s.left, kInputBuffer));
    const std::int64_t read = archive_.Read(s.in.get(), want);
    if (read < 0) return s.Fail({ZipStatus::kStreamFailed, archive_.LastError()});
    if (read == 0) return s.Fail({ZipStatus::kDamaged});  // the archive ends inside the item
    s.left -= static_cast<ZPOS64_T>(read);
    s.inflater.next_in = s.in.get();
    s.inflater.avail_in = static_cast<uInt>(read);
  }
  room = std::min<std::size_t>(room, UINT_MAX);
  if (!s.place.deflated) {
    *produced = std::min<std::size_t>(room, s.inflater.avail_in);
    std::copy_n(s.inflater.next_in, *produced, out);
    s.inflater.next_in += *produced;
    s.inflater.avail_in -= static_cast<uInt>(*produced);
    s.ended = s.left == 0 && s.inflater.avail_in == 0;
    return {};
  }
  s.inflater.next_out = out;
  s.inflater.avail_out = static_cast<uInt>(room);
  const int status = inflate(&s.inflater, Z_NO_FLUSH);
  *produced = room - s.inflater.avail_out;
  if (status == Z_STREAM_END) {
    s.ended = true;
  } else if (status != Z_OK && !(status == Z_BUF_ERROR && *produced > 0)) {
    return s.Fail({ZipStatus::kDamaged});
  } else if (*produced == 0 && s.inflater.avail_in == 0 && s.left == 0) {
    return s.Fail({ZipStatus::kDamaged});  // the data ends before the deflate stream does
  }
  return {};
}

}  // namespace tvx
