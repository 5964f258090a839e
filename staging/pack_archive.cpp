// Packing one file into a one-item ZIP archive written through a stream. The frame is written
// here (the PKWARE application note's local header, central directory and end records, as
// minizip writes them), so that the item's data can come from the pool of deflating workers, or
// be stored, and the item restarted as stored in place.
#include <cstdint>
#include <ctime>
#include <optional>
#include <vector>

#include "staging/deflate_or_store.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

// Deflated data never outgrow the file; below this source size neither the item's sizes nor its
// offsets can reach the 32-bit limit, so the archive needs no ZIP64 records.
constexpr std::int64_t kZip64Threshold = 0xF0000000;
constexpr std::uint16_t kMethodStored = 0;
constexpr std::uint16_t kMethodDeflated = 8;
constexpr std::uint16_t kVersion = 20;       // what the item needs: deflate
constexpr std::uint16_t kVersionZip64 = 45;  // and ZIP64 fields
constexpr std::uint32_t kNoSize32 = 0xFFFFFFFF;
constexpr std::size_t kNameSize = sizeof kStagedItemName - 1;
constexpr std::size_t kLocalHeaderSize = 30 + kNameSize;
constexpr std::size_t kZip64ExtraSize = 20;  // id, length, then the sizes uncompressed and compressed

class Bytes {
 public:
  Bytes& U16(std::uint32_t value) { return Little(value, 2); }
  Bytes& U32(std::uint64_t value) { return Little(value, 4); }
  Bytes& U64(std::uint64_t value) { return Little(value, 8); }
  Bytes& Name() {
    bytes_.insert(bytes_.end(), kStagedItemName, kStagedItemName + kNameSize);
    return *this;
  }
  const std::vector<std::uint8_t>& bytes() const { return bytes_; }

 private:
  Bytes& Little(std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    return *this;
  }
  std::vector<std::uint8_t> bytes_;
};

// The item's date and time in the MS-DOS form: the file's modification time in local time, as
// zip tools store it; without one, the empty date minizip writes.
struct DosTime {
  std::uint16_t time = 0;
  std::uint16_t date = 1 << 5;
};

DosTime DosTimeOf(std::optional<std::int64_t> modificationTime) {
  DosTime dos;
  if (!modificationTime) return dos;
  std::time_t seconds = static_cast<std::time_t>(*modificationTime);
  std::tm local{};
  if (!localtime_r(&seconds, &local)) return dos;
  const int year = local.tm_year + 1900;
  const int dosYear = year >= 1980 ? year - 1980 : 0;
  dos.time = static_cast<std::uint16_t>(local.tm_sec / 2 + 32 * local.tm_min + 2048 * local.tm_hour);
  dos.date = static_cast<std::uint16_t>(local.tm_mday + 32 * (local.tm_mon + 1) + 512 * dosYear);
  return dos;
}

// The archive's one item, its local header (re)written by Begin, its data by Write.
class ItemSink final : public staging::FormSink {
 public:
  ItemSink(staging::ByteStream& archive, DosTime when, bool zip64) : archive_(archive), when_(when), zip64_(zip64) {}

  bool Begin(staging::DataForm form) override {
    method_ = form == staging::DataForm::kDeflated ? kMethodDeflated : kMethodStored;
    Bytes header;
    header.U32(0x04034b50).U16(zip64_ ? kVersionZip64 : kVersion).U16(0).U16(method_).U16(when_.time).U16(when_.date);
    header.U32(0).U32(zip64_ ? kNoSize32 : 0).U32(zip64_ ? kNoSize32 : 0);  // checksum and sizes: Finish
    header.U16(kNameSize).U16(zip64_ ? kZip64ExtraSize : 0).Name();
    if (zip64_) header.U16(1).U16(16).U64(0).U64(0);
    return archive_.Seek(0, platform::SeekFrom::kBegin) && Put(header);
  }
  bool Write(const std::uint8_t* data, std::size_t size) override { return archive_.Write(data, size); }

  // The central directory and the end records behind the data, then the checksum and sizes
  // into the local header.
  // `text` marks the item as text in its internal attributes, as minizip does from zlib's guess.
  bool Finish(std::uint32_t crc, std::uint64_t compressed, std::uint64_t uncompressed, bool text) {
    const std::uint64_t directory = LocalSize() + compressed;
    Bytes central;
    central.U32(0x02014b50).U16(0).U16(zip64_ ? kVersionZip64 : kVersion).U16(0).U16(method_);
    central.U16(when_.time).U16(when_.date).U32(crc);
    central.U32(zip64_ ? kNoSize32 : compressed).U32(zip64_ ? kNoSize32 : uncompressed);
    central.U16(kNameSize).U16(zip64_ ? kZip64ExtraSize : 0).U16(0).U16(0).U16(text ? 1 : 0).U32(0).U32(0).Name();
    if (zip64_) central.U16(1).U16(16).U64(uncompressed).U64(compressed);
    const std::uint64_t directorySize = central.bytes().size();
    Bytes end;
    if (zip64_) {
      const std::uint64_t record = directory + directorySize;
      end.U32(0x06064b50).U64(44).U16(kVersionZip64).U16(kVersionZip64).U32(0).U32(0).U64(1).U64(1);
      end.U64(directorySize).U64(directory);
      end.U32(0x07064b50).U32(0).U64(record).U32(1);
    }
    end.U32(0x06054b50).U16(0).U16(0).U16(1).U16(1).U32(directorySize);
    end.U32(directory < kNoSize32 ? directory : kNoSize32).U16(0);
    if (!archive_.Seek(static_cast<std::int64_t>(directory), platform::SeekFrom::kBegin) || !Put(central) ||
        !Put(end)) {
      return false;
    }
    const std::int64_t archiveEnd = archive_.Tell();
    Bytes sizes;
    sizes.U32(crc);
    if (zip64_) {
      sizes.U32(kNoSize32).U32(kNoSize32);
    } else {
      sizes.U32(compressed).U32(uncompressed);
    }
    if (!archive_.Seek(14, platform::SeekFrom::kBegin) || !Put(sizes)) return false;
    if (zip64_) {
      Bytes extra;
      extra.U64(uncompressed).U64(compressed);
      if (!archive_.Seek(kLocalHeaderSize + 4, platform::SeekFrom::kBegin) || !Put(extra)) return false;
    }
    return archiveEnd >= 0 && archive_.Seek(archiveEnd, platform::SeekFrom::kBegin);
  }

 private:
  std::uint64_t LocalSize() const { return kLocalHeaderSize + (zip64_ ? kZip64ExtraSize : 0); }
  bool Put(const Bytes& bytes) { return archive_.Write(bytes.bytes().data(), bytes.bytes().size()); }

  staging::ByteStream& archive_;
  const DosTime when_;
  const bool zip64_;
  std::uint16_t method_ = kMethodStored;
};

}  // namespace

ZipOutcome PackSingleItemArchive(platform::File& source, std::int64_t sourceSize,
                                 std::optional<std::int64_t> modificationTime, staging::ByteStream& archive,
                                 ZipProgress* progress, unsigned workers) {
  ItemSink item(archive, DosTimeOf(modificationTime), sourceSize >= kZip64Threshold);
  const staging::FormOutcome data = staging::DeflateOrStore(source, sourceSize, item, progress, workers);
  if (data.status == ZipStatus::kStreamFailed) return {ZipStatus::kStreamFailed, archive.LastError()};
  if (!data.ok()) return {data.status, data.reason};
  if (!item.Finish(data.crc, static_cast<std::uint64_t>(data.size), static_cast<std::uint64_t>(sourceSize), data.text)) {
    return {ZipStatus::kStreamFailed, archive.LastError()};
  }
  return {};
}

}  // namespace tvx
