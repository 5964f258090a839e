#include "engine/classic/open_entry.h"

#include <algorithm>
#include <span>
#include <utility>

#include "engine/classic/entry_cipher_stream.h"
#include "engine/inflated_entry_reader.h"
#include "staging/archive_item_reader.h"

namespace tvx {
namespace {

using enum ResultKind;

class StoredEntryReader final : public EntryReader {
 public:
  StoredEntryReader(OpenedContainer& container, std::string path, const ClassicListing& listing)
      : data_(*container.file, container.keys, listing.dataStart, listing.dataSize), path_(std::move(path)) {}

  std::int64_t size() const override { return data_.size(); }

  Result ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) override {
    *got = 0;
    if (offset < 0) return Result::Failure(kCannotRead, path_);
    if (offset >= size() || out.empty()) return Result::Ok();
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), size() - offset));
    data_.ForgetFilePosition();
    if (!data_.Seek(offset, platform::SeekFrom::kBegin)) return Result::Failure(kCannotRead, path_, data_.LastError());
    const std::int64_t read = data_.Read(out.data(), want);
    if (read < 0) return Result::Failure(kCannotRead, path_, data_.LastError());
    // The file was long enough when the reader was made: it has been cut since.
    if (read != static_cast<std::int64_t>(want)) return Result::Failure(kDamaged, path_);
    *got = want;
    return Result::Ok();
  }

 private:
  EntryCipherStream data_;
  std::string path_;
};

// The entry's ZIP item, inflated forward through the counter mode.
class ArchivePlaintext final : public ForwardPlaintext {
 public:
  ArchivePlaintext(OpenedContainer& container, std::string path, const ClassicListing& listing)
      : archive_(*container.file, container.keys, listing.dataStart, listing.dataSize),
        item_(archive_),
        size_(listing.sourceSize),
        path_(std::move(path)) {}

  // Finds the archive's item, which must be the size its record says.
  Result Open() {
    UnpackedItem item;
    if (const ZipOutcome opened = item_.Open(size_, &item); !opened.ok()) return Failed(opened);
    if (item.size != size_) return Result::Failure(kDamaged, path_);
    return Result::Ok();
  }

  Result Restart() override {
    archive_.ForgetFilePosition();
    const ZipOutcome rewound = item_.Rewind();
    return rewound.ok() ? Result::Ok() : Failed(rewound);
  }

  Result Next(std::span<std::uint8_t> out, std::size_t* got) override {
    // Other readers of the container's file may have moved it since.
    archive_.ForgetFilePosition();
    const ZipOutcome read = item_.Read(out.data(), out.size(), got);
    if (!read.ok()) {
      *got = 0;
      return Failed(read);
    }
    return Result::Ok();
  }

 private:
  Result Failed(const ZipOutcome& outcome) const {
    // A read of the container that failed for a reason of the operating system's is this
    // machine's failure, not the entry's.
    if (outcome.status == ZipStatus::kStreamFailed && outcome.reason != platform::Error::kOk) {
      return Result::Failure(kCannotRead, path_, outcome.reason);
    }
    return Result::Failure(kDamaged, path_);
  }

  EntryCipherStream archive_;
  ArchiveItemReader item_;
  std::int64_t size_;
  std::string path_;
};

}  // namespace

Result OpenClassicEntry(OpenedContainer& container, const std::string& path, const ClassicListing& listing,
                        std::unique_ptr<EntryReader>* reader) {
  if (listing.dataStart + StoredSizeFor(listing.dataSize) > container.size) return Result::Failure(kDamaged, path);
  if (listing.kind != EntryKind::kZipped) {
    *reader = std::make_unique<StoredEntryReader>(container, path, listing);
    return Result::Ok();
  }
  auto compressed = std::make_unique<ArchivePlaintext>(container, path, listing);
  if (Result opened = compressed->Open(); !opened.ok()) return opened;
  *reader = std::make_unique<InflatedEntryReader>(std::move(compressed), listing.sourceSize, path);
  return Result::Ok();
}

}  // namespace tvx
