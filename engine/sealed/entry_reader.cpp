#include "engine/sealed/entry_reader.h"

#include <atomic>
#include <cstring>

namespace tvx {
namespace {

class SealedEntryReader final : public EntryReader {
 public:
  SealedEntryReader(SealedReader& reader, const SealedEntry& entry) : reader_(reader), entry_(entry) {}

  std::int64_t size() const override { return static_cast<std::int64_t>(entry_.record.size); }

  Result ReadAt(std::int64_t offset, std::span<std::uint8_t> out, std::size_t* got) override {
    *got = 0;
    if (offset < 0 || out.empty() || static_cast<std::uint64_t>(offset) >= entry_.record.size) return Result::Ok();
    std::size_t filled = 0;
    const Result read = reader_.ReadStream(
        entry_,
        [&](const std::uint8_t* data, std::size_t n) {
          std::memcpy(out.data() + filled, data, n);
          filled += n;
          return Result::Ok();
        },
        CancelToken(never_), nullptr, static_cast<std::uint64_t>(offset), out.size());
    if (!read.ok()) {
      // Nothing of a range that did not authenticate is given.
      std::memset(out.data(), 0, filled);
      return read;
    }
    *got = filled;
    return Result::Ok();
  }

 private:
  SealedReader& reader_;
  SealedEntry entry_;
  std::atomic<unsigned char> never_{0};  // a reader is not cancelled
};

}  // namespace

std::unique_ptr<EntryReader> MakeSealedEntryReader(SealedReader& reader, const SealedEntry& entry) {
  return std::make_unique<SealedEntryReader>(reader, entry);
}

}  // namespace tvx
