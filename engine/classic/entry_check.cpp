#include "engine/classic/entry_check.h"

#include "engine/classic/entry_cipher_stream.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

// Takes the unpacked bytes and keeps none of them.
class Discard final : public platform::File {
 public:
  std::int64_t Read(void*, std::size_t) override { return -1; }
  bool Write(const void*, std::size_t size) override {
    written_ += static_cast<std::int64_t>(size);
    return true;
  }
  bool Seek(std::int64_t, platform::SeekFrom) override { return false; }
  std::int64_t Tell() override { return written_; }
  std::int64_t Size() override { return written_; }
  bool Flush() override { return true; }
  bool Sync() override { return true; }
  bool Close() override { return true; }

 private:
  std::int64_t written_ = 0;
};

}  // namespace

Result CheckZippedEntry(OpenedContainer& container, const std::string& containerPath, const EntryRecord& record,
                        bool* whole) {
  const std::int64_t dataStart = container.file->Tell();
  if (dataStart < 0) return Result::Failure(ResultKind::kCannotRead, containerPath, container.file->LastError());
  EntryCipherStream archive(*container.file, container.keys, dataStart, record.dataSize);
  Discard sink;
  UnpackedItem item;
  const ZipOutcome outcome = UnpackFirstItem(archive, sink, record.sourceSize, nullptr, &item);
  // A read of the container that failed for a reason of the operating system's is this
  // machine's failure, not the entry's.
  if (outcome.status == ZipStatus::kStreamFailed && outcome.reason != platform::Error::kOk) {
    return Result::Failure(ResultKind::kCannotRead, containerPath, outcome.reason);
  }
  *whole = outcome.ok() && item.size == record.sourceSize;
  return Result::Ok();
}

}  // namespace tvx
