#include "engine/classic/open_entry.h"

#include <algorithm>
#include <cstring>
#include <span>
#include <utility>

#include "engine/classic/entry_cipher_stream.h"
#include "platform/secrets.h"
#include "staging/archive_item_reader.h"

namespace tvx {
namespace {

using enum ResultKind;

// Inflated per step at least, so that the next reads of one going forward find their bytes kept.
constexpr std::size_t kInflateStep = 256 * 1024;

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

class CompressedEntryReader final : public EntryReader {
 public:
  CompressedEntryReader(OpenedContainer& container, std::string path, const ClassicListing& listing)
      : archive_(*container.file, container.keys, listing.dataStart, listing.dataSize),
        item_(archive_),
        size_(listing.sourceSize),
        path_(std::move(path)) {}
  ~CompressedEntryReader() override {
    if (kept_) platform::WipeMemory(kept_.get(), kInflatedKept);
  }
  CompressedEntryReader(const CompressedEntryReader&) = delete;
  CompressedEntryReader& operator=(const CompressedEntryReader&) = delete;

  // Finds the archive's item, which must be the size its record says.
  Result Open() {
    UnpackedItem item;
    if (const ZipOutcome opened = item_.Open(size_, &item); !opened.ok()) return Failed(opened);
    if (item.size != size_) return Result::Failure(kDamaged, path_);
    return Result::Ok();
  }

  std::int64_t size() const override { return size_; }

  Result ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) override {
    *got = 0;
    if (offset < 0) return Result::Failure(kCannotRead, path_);
    if (offset >= size_ || out.empty()) return Result::Ok();
    const auto want = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(out.size()), size_ - offset));
    archive_.ForgetFilePosition();
    if (!kept_) kept_ = std::make_unique_for_overwrite<std::uint8_t[]>(kInflatedKept);
    if (broken_ || offset < KeptFrom()) {
      if (const ZipOutcome rewound = item_.Rewind(); !rewound.ok()) return Failed(rewound);
      inflated_ = 0;
      broken_ = false;
    }
    constexpr auto kKept = static_cast<std::int64_t>(kInflatedKept);
    for (std::size_t done = 0; done < want;) {
      const std::int64_t at = offset + static_cast<std::int64_t>(done);
      if (at < inflated_) {
        // Kept: the plaintext of position p lies at p modulo the room kept.
        const auto slot = static_cast<std::size_t>(at % kKept);
        const std::size_t n = std::min({want - done, static_cast<std::size_t>(inflated_ - at), kInflatedKept - slot});
        std::memcpy(out.data() + done, kept_.get() + slot, n);
        done += n;
        continue;
      }
      const auto slot = static_cast<std::size_t>(inflated_ % kKept);
      const std::size_t room = std::min(kInflatedKept - slot, std::max(kInflateStep, want - done));
      std::size_t inflated = 0;
      const ZipOutcome read = item_.Read(kept_.get() + slot, room, &inflated);
      if (!read.ok()) {
        broken_ = true;
        return Failed(read);
      }
      // The item ended before the size it was checked to have: it cannot, but never loop on it.
      if (inflated == 0) {
        broken_ = true;
        return Result::Failure(kDamaged, path_);
      }
      inflated_ += static_cast<std::int64_t>(inflated);
    }
    *got = want;
    return Result::Ok();
  }

 private:
  std::int64_t KeptFrom() const { return std::max<std::int64_t>(0, inflated_ - static_cast<std::int64_t>(kInflatedKept)); }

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
  std::unique_ptr<std::uint8_t[]> kept_;  // the last kInflatedKept bytes inflated, as a ring
  std::int64_t inflated_ = 0;             // how far the item has been inflated
  bool broken_ = false;                   // a read failed: the next starts again
};

}  // namespace

Result OpenClassicEntry(OpenedContainer& container, const std::string& path, const ClassicListing& listing,
                        std::unique_ptr<EntryReader>* reader) {
  if (listing.dataStart + StoredSizeFor(listing.dataSize) > container.size) return Result::Failure(kDamaged, path);
  if (listing.kind != EntryKind::kZipped) {
    *reader = std::make_unique<StoredEntryReader>(container, path, listing);
    return Result::Ok();
  }
  auto compressed = std::make_unique<CompressedEntryReader>(container, path, listing);
  if (Result opened = compressed->Open(); !opened.ok()) return opened;
  *reader = std::move(compressed);
  return Result::Ok();
}

}  // namespace tvx
