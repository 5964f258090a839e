#include "engine/classic/entry_to_stream.h"

#include <algorithm>

#include "engine/classic/entry_cipher_stream.h"
#include "engine/classic/entry_data.h"
#include "engine/classic/shown_text.h"
#include "engine/progress_counter.h"
#include "platform/unnamed_file.h"
#include "staging/byte_stream.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

// Copies `size` bytes from `from` to `to` through `buffer`, a block at a time, polling for a
// cancel after every block.
Result CopyEncrypted(const OperationContext& context, TransferBuffer& buffer, platform::File& from,
                     const std::string& fromPath, platform::File& to, std::int64_t size, ProgressCounter& progress) {
  while (size > 0) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(size, TransferBuffer::kSize));
    const std::int64_t got = from.ReadBlock(buffer.data(), n);
    if (got < 0) return Result::Failure(ResultKind::kCannotRead, fromPath, from.LastError());
    if (got != static_cast<std::int64_t>(n)) return Result::Failure(ResultKind::kDamaged, fromPath);
    if (!to.WriteBlock(buffer.data(), n)) return Result::Failure(ResultKind::kCannotWrite, {}, to.LastError());
    size -= got;
    progress.Count(got);
    progress.PostIfChanged();
    if (context.cancel.Take()) return Result::Failure(ResultKind::kCancelled);
  }
  return Result::Ok();
}

// The sink as the unpacking writes it: passes on the bytes of the range [begin, end) of what it
// is given, counts them, notes a failed write, and stops the unpacking (by failing a write) once
// a cancel is asked for or, for a range that ends before the content does (`whole` bytes), once
// the range is complete.
class CountingSink final : public platform::File {
 public:
  CountingSink(platform::File& target, CancelToken cancel, std::int64_t begin, std::int64_t end, std::int64_t whole)
      : target_(target), cancel_(cancel), begin_(begin), end_(end), stops_(end < whole) {}
  std::int64_t Read(void*, std::size_t) override { return -1; }
  bool Write(const void* buffer, std::size_t size) override {
    if (cancel_.Take()) {
      cancelled_ = true;
      return false;
    }
    const std::int64_t at = given_;
    given_ += static_cast<std::int64_t>(size);
    const std::int64_t from = std::max(at, begin_);
    const std::int64_t to = std::min(given_, end_);
    if (from < to) {
      if (!target_.Write(static_cast<const std::uint8_t*>(buffer) + (from - at), static_cast<std::size_t>(to - from))) {
        failed_ = true;
        return false;
      }
      written_ += to - from;
    }
    complete_ = stops_ && given_ >= end_;
    return !complete_;
  }
  bool Seek(std::int64_t, platform::SeekFrom) override { return false; }
  std::int64_t Tell() override { return written_; }
  std::int64_t Size() override { return -1; }
  bool Flush() override { return target_.Flush(); }
  bool Sync() override { return target_.Sync(); }
  bool Close() override { return true; }
  platform::Error LastError() const override { return target_.LastError(); }

  std::int64_t written() const { return written_; }
  bool failed() const { return failed_; }
  bool cancelled() const { return cancelled_; }
  // The range's last byte has been written (the unpacking was stopped there).
  bool complete() const { return complete_; }

 private:
  platform::File& target_;
  CancelToken cancel_;
  std::int64_t begin_;
  std::int64_t end_;
  bool stops_;
  std::int64_t given_ = 0;
  std::int64_t written_ = 0;
  bool complete_ = false;
  bool failed_ = false;
  bool cancelled_ = false;
};

// Deciphers the bytes [begin, end) of an entry's data (`dataSize` bytes from `dataStart`) into
// `sink`, reading only the blocks that hold them.
Result CopyDataRange(const OperationContext& context, TransferBuffer& buffer, OpenedContainer& container,
                     const std::string& containerPath, std::int64_t dataStart, std::int64_t dataSize, std::int64_t begin,
                     std::int64_t end, DataEnd sink, ProgressCounter& progress) {
  EntryCipherStream data(*container.file, container.keys, dataStart, dataSize);
  if (!data.Seek(begin, platform::SeekFrom::kBegin)) return Result::Failure(ResultKind::kDamaged, containerPath);
  for (std::int64_t at = begin; at < end;) {
    const std::size_t n = static_cast<std::size_t>(std::min<std::int64_t>(end - at, TransferBuffer::kSize));
    const std::int64_t got = data.Read(buffer.data(), n);
    if (got < 0) return Result::Failure(ResultKind::kCannotRead, containerPath, data.LastError());
    if (got != static_cast<std::int64_t>(n)) return Result::Failure(ResultKind::kDamaged, containerPath);
    if (!sink.file.Write(buffer.data(), n)) return Result::Failure(ResultKind::kCannotWrite, sink.path, sink.file.LastError());
    at += got;
    progress.Count(got);
    progress.PostIfChanged();
    if (context.cancel.Take()) return Result::Failure(ResultKind::kCancelled);
  }
  return Result::Ok();
}

}  // namespace

Result StreamClassicEntry(const OperationContext& context, OpenedContainer& container, const std::string& containerPath,
                          std::int32_t index, platform::File& sink, const std::string& sinkName,
                          const std::string& spoolFolder, std::int64_t offset, std::int64_t length,
                          StreamedEntry* entry) {
  using enum ResultKind;
  if (index < 0 || index >= container.count) return Result::Failure(kNoSuchEntry, containerPath);
  if (Result rewound = RewindClassic(container, containerPath); !rewound.ok()) return rewound;
  AesContext cipher;
  EntryRecord record;
  for (std::int32_t i = 0;; ++i) {
    if (Result read = ReadSoundRecord(container, containerPath, cipher, &record); !read.ok()) return read;
    if (i == index) break;
    // Over a pipe this skips by reading.
    if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) {
      return Result::Failure(kDamaged, containerPath);
    }
  }
  if (record.storedSize > BytesLeft(container)) return Result::Failure(kDamaged, containerPath);
  entry->name = ShownText(record.name);
  entry->size = 0;
  ProgressCounter progress(context.progress, record.storedSize);
  const std::int64_t dataStart = container.file->Tell();
  if (dataStart < 0) return Result::Failure(kCannotRead, containerPath, container.file->LastError());

  // The range asked for, within the content (sourceSize: what the entry restores to).
  const std::int64_t begin = std::clamp<std::int64_t>(offset, 0, record.sourceSize);
  std::int64_t end = record.sourceSize;
  if (length >= 0 && length < end - begin) end = begin + length;

  TransferBuffer buffer;
  if (record.kind != EntryKind::kZipped && (begin > 0 || end < record.dataSize)) {
    progress.AdjustTotal(end - begin - record.storedSize);
    if (Result copied = CopyDataRange(context, buffer, container, containerPath, dataStart, record.dataSize, begin, end,
                                      {sink, sinkName}, progress);
        !copied.ok()) {
      return copied;
    }
    entry->size = end - begin;
  } else if (record.kind != EntryKind::kZipped) {
    // Read forward in large blocks, deciphered in place: the same path as decrypting into a folder.
    if (Result copied = DecryptEntryData(context, buffer, cipher, {*container.file, containerPath}, record.storedSize,
                                         record.dataSize, {sink, sinkName}, progress);
        !copied.ok()) {
      return copied;
    }
    entry->size = record.dataSize;
  } else {
    // The archive's directory is at its end, so unpacking reads it out of order: from the
    // container where it can seek, else from a copy of the entry's encrypted bytes.
    platform::File* encrypted = container.file.get();
    std::int64_t start = dataStart;
    std::unique_ptr<platform::File> spool;
    if (!container.file->Seek(0, platform::SeekFrom::kEnd) ||
        !container.file->Seek(dataStart, platform::SeekFrom::kBegin)) {
      platform::Error reason = platform::Error::kOk;
      spool = platform::CreateUnnamedFile(spoolFolder, &reason);
      if (!spool) return Result::Failure(kCannotCreate, spoolFolder, reason);
      if (Result copied = CopyEncrypted(context, buffer, *container.file, containerPath, *spool, record.storedSize, progress);
          !copied.ok()) {
        return copied.kind() == kCannotWrite ? Result::Failure(kCannotWrite, spoolFolder, copied.reason()) : copied;
      }
      if (!spool->Flush()) return Result::Failure(kCannotWrite, spoolFolder, spool->LastError());
      encrypted = spool.get();
      start = 0;
    }
    // Its whole stored size is there: the container's size was checked, the copy is complete.
    EntryCipherStream archive(*encrypted, container.keys, start, record.dataSize);
    CountingSink counted(sink, context.cancel, begin, end, record.sourceSize);
    UnpackedItem item;
    const ZipOutcome outcome = UnpackFirstItem(archive, counted, record.sourceSize, nullptr, &item);
    // Stopped at the end of the range asked for: the rest of the item is not read.
    const bool rangeWritten = outcome.status == ZipStatus::kOutputFailed && counted.complete() && !counted.failed();
    if (!outcome.ok() && !rangeWritten) {
      if (counted.cancelled()) return Result::Failure(kCancelled);
      if (counted.failed()) return Result::Failure(kCannotWrite, sinkName, outcome.reason);
      if (outcome.status == ZipStatus::kStreamFailed && outcome.reason != platform::Error::kOk) {
        return Result::Failure(kCannotRead, containerPath, outcome.reason);
      }
      return Result::Failure(kDamaged);
    }
    // The archive agreed with itself; the record must agree with it too.
    if (outcome.ok() && item.size != record.sourceSize) return Result::Failure(kDamaged);
    entry->size = counted.written();
  }
  if (!sink.Flush()) return Result::Failure(kCannotWrite, sinkName, sink.LastError());
  progress.Finish();
  return Result::Ok();
}

}  // namespace tvx
