#include "engine/sealed/reader.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "engine/sealed/stream.h"
#include "platform/standard_input.h"
#include "staging/raw_deflate.h"

namespace tvx {
namespace {

constexpr std::size_t kRecordPrefix = 4 + kNonceSize;
constexpr std::size_t kMaxSealedRecord = kRecordFixedSize + kMaxSealedPath + kAeadTagSize;

}  // namespace

Result SealedReader::Open(platform::FileSystem& fs, const std::string& path, const Password& password,
                          std::size_t bufferSize) {
  using enum ResultKind;
  platform::Error reason = platform::Error::kOk;
  std::unique_ptr<platform::File> file = fs.OpenForRead(path, &reason, bufferSize);
  if (!file) return Result::Failure(kCannotRead, path, reason);
  const std::int64_t size = file->Size();
  if (size < 0) return Result::Failure(kCannotRead, path, file->LastError());
  if (Result attached = Attach(std::move(file), path, size, nullptr, 0); !attached.ok()) return attached;
  return Unlock(password);
}

Result SealedReader::Attach(std::unique_ptr<platform::File> file, const std::string& path, std::int64_t size,
                            const std::uint8_t* head, std::size_t headCount) {
  using enum ResultKind;
  path_ = path;
  file_ = std::move(file);
  size_ = size;
  headCount = std::min(headCount, sizeof prelude_);
  if (headCount > 0) std::memcpy(prelude_, head, headCount);
  const std::int64_t more = file_->Read(prelude_ + headCount, sizeof prelude_ - headCount);
  if (more < 0) return Result::Failure(kCannotRead, path, file_->LastError());
  const auto got = static_cast<std::int64_t>(headCount) + more;
  if (!IsSealedMarker(prelude_, static_cast<std::size_t>(got))) return Result::Failure(kNotContainer, path);
  if (got != static_cast<std::int64_t>(sizeof prelude_)) return Result::Failure(kDamaged, path);
  DecodePrelude(prelude_, &fields_);
  if (fields_.version != kSealedVersion || fields_.kdf != kSealedKdfArgon2id || !CostAccepted(fields_.cost)) {
    return Result::Failure(kUnsupported, path);
  }
  // The header's length is bounded by the file before anything is allocated for it.
  if (fields_.headerLength < SealedHeaderLength(0) || fields_.headerLength > SealedHeaderLength(kMaxSealedEntries) ||
      fields_.headerLength > size_ - static_cast<std::int64_t>(sizeof prelude_)) {
    return Result::Failure(kDamaged, path);
  }
  return Result::Ok();
}

Result SealedReader::Unlock(const Password& password) {
  using enum ResultKind;
  // Narrow text that is not GB18030 has no UTF-8 form: no sealed container was made with it.
  if (!password.utf8()) return Result::Failure(kWrongPassword, path_);
  keys_ = std::make_unique<SealedKeys>();
  if (!DeriveSealedKeys(*password.utf8(), fields_.salt, fields_.cost, keys_.get())) {
    return Result::Failure(kCannotRead, path_);
  }
  if (sodium_memcmp(keys_->check, fields_.keyCheck, kKeySize) != 0) return Result::Failure(kWrongPassword, path_);
  std::vector<std::uint8_t> sealed(fields_.headerLength);
  if (!platform::ReadExactly(*file_, sealed.data(), sealed.size())) return Result::Failure(kDamaged, path_);
  if (!OpenHeaderBytes(*keys_, prelude_, sealed, &header_)) return Result::Failure(kDamaged, path_);
  firstEntry_ = static_cast<std::int64_t>(sizeof prelude_ + sealed.size());
  return Result::Ok();
}

Result SealedReader::ReadRecord(std::int32_t index, std::int64_t offset, SealedEntry* entry) {
  using enum ResultKind;
  const Result damaged = Result::Failure(kDamaged, path_);
  if (index < 0 || index >= count() || offset < 0 || size_ - offset < static_cast<std::int64_t>(kRecordPrefix)) {
    return damaged;
  }
  if (!file_->Seek(offset, platform::SeekFrom::kBegin)) return Result::Failure(kCannotRead, path_, file_->LastError());
  std::uint8_t prefix[kRecordPrefix];
  if (!platform::ReadExactly(*file_, prefix, sizeof prefix)) return damaged;
  const std::uint32_t length = GetLe32(prefix);
  if (length < kRecordFixedSize + kAeadTagSize || length > kMaxSealedRecord ||
      static_cast<std::int64_t>(length) + 8 > size_ - offset - static_cast<std::int64_t>(kRecordPrefix)) {
    return damaged;
  }
  std::vector<std::uint8_t> sealed(length);
  std::uint8_t streamLength[8];
  if (!platform::ReadExactly(*file_, sealed.data(), sealed.size()) ||
      !platform::ReadExactly(*file_, streamLength, sizeof streamLength)) {
    return damaged;
  }
  entry->index = index;
  entry->offset = offset;
  if (!OpenRecordBytes(*keys_, header_.containerId, header_.entries[static_cast<std::size_t>(index)], prefix + 4,
                       sealed, &entry->record)) {
    return damaged;
  }
  entry->streamOffset = offset + static_cast<std::int64_t>(kRecordPrefix + length + 8);
  entry->streamLength = GetLe64(streamLength);
  const bool folder = entry->record.type == SealedEntryType::kFolder;
  if (folder ? entry->streamLength != 0 || entry->record.size != 0
             : entry->streamLength < kStreamChunkTagSize ||
                   entry->streamLength > static_cast<std::uint64_t>(size_ - entry->streamOffset)) {
    return damaged;
  }
  // A stored entry's stream has exactly the length its size gives.
  if (!folder && entry->record.compression == SealedCompression::kNone &&
      entry->streamLength != StreamLengthFor(entry->record.size)) {
    return damaged;
  }
  return Result::Ok();
}

Result SealedReader::ReadDirectory(std::vector<SealedEntry>* entries) {
  std::int64_t offset = firstEntry_;
  for (std::int32_t i = 0; i < count(); ++i) {
    SealedEntry entry;
    if (Result read = ReadRecord(i, offset, &entry); !read.ok()) return read;
    offset = entry.end();
    entries->push_back(std::move(entry));
  }
  // Bytes after the last listed entry are an entry the header does not know.
  if (size_ != platform::kUnknownSize) {
    return offset == size_ ? Result::Ok() : Result::Failure(ResultKind::kDamaged, path_);
  }
  // A pipe tells no size: the last entry's bytes must all be there, and nothing may follow them.
  // Read from its last byte, unless everything up to the end was read already.
  const std::int64_t here = file_->Tell();
  const std::int64_t from = here >= offset ? offset : offset - 1;
  std::uint8_t around[2];
  if (here < 0 || !file_->Seek(from, platform::SeekFrom::kBegin)) {
    return Result::Failure(ResultKind::kCannotRead, path_, file_->LastError());
  }
  const std::int64_t got = file_->Read(around, sizeof around);
  if (got < 0) return Result::Failure(ResultKind::kCannotRead, path_, file_->LastError());
  return got == offset - from ? Result::Ok() : Result::Failure(ResultKind::kDamaged, path_);
}

namespace {

// A chunk's plaintext, wiped however the stream ends: damaged, cancelled, refused or whole. Its
// room for a whole chunk is taken at once, so that no smaller copy is left behind by a growth.
class PlainChunk {
 public:
  PlainChunk() { bytes_.reserve(kSealedChunk); }
  ~PlainChunk() { sodium_memzero(bytes_.data(), bytes_.capacity()); }
  PlainChunk(const PlainChunk&) = delete;
  PlainChunk& operator=(const PlainChunk&) = delete;
  std::vector<std::uint8_t>* get() { return &bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace

Result SealedReader::OpenChunks(const SealedEntry& entry, const ChunkSink& sink, const CancelToken& cancel,
                                ProgressCounter* progress) {
  using enum ResultKind;
  const Result damaged = Result::Failure(kDamaged, path_);
  if (!file_->Seek(entry.streamOffset, platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, path_, file_->LastError());
  }
  const EntryId& id = header_.entries[static_cast<std::size_t>(entry.index)];
  SealedStreamReader stream(keys_->data, EntryBinding(header_.containerId, id), entry.record.streamHeader);
  if (!stream.ok()) return damaged;
  std::vector<std::uint8_t> sealed(kSealedChunk + kStreamChunkTagSize);
  PlainChunk plain;
  std::uint64_t remaining = entry.streamLength;
  while (remaining > 0) {
    const bool last = remaining <= kSealedChunk + kStreamChunkTagSize;
    const std::size_t n = last ? static_cast<std::size_t>(remaining) : sealed.size();
    const std::int64_t got = file_->Read(sealed.data(), n);
    if (got < 0) return Result::Failure(kCannotRead, path_, file_->LastError());
    if (got != static_cast<std::int64_t>(n) || !stream.Open(sealed.data(), n, last, plain.get())) return damaged;
    remaining -= n;
    if (Result taken = sink(sealed.data(), n, *plain.get()); !taken.ok()) return taken;
    if (progress) {
      progress->Count(static_cast<std::int64_t>(n));
      progress->PostIfChanged();
    }
    if (cancel.Take()) return Result::Failure(kCancelled);
  }
  return Result::Ok();
}

Result SealedReader::ReadStream(const SealedEntry& entry, const PlainSink& sink, const CancelToken& cancel,
                                ProgressCounter* progress) {
  using enum ResultKind;
  const Result damaged = Result::Failure(kDamaged, path_);
  if (entry.record.type == SealedEntryType::kFolder) return Result::Ok();

  std::uint64_t delivered = 0;
  Result sinkResult;
  // Counts what the entry gives out, so that a stream longer than its size stops at once.
  auto deliver = [&](const std::uint8_t* data, std::size_t size) {
    delivered += size;
    if (delivered > entry.record.size) {
      sinkResult = damaged;
      return false;
    }
    sinkResult = sink(data, size);
    return sinkResult.ok();
  };
  const bool deflated = entry.record.compression == SealedCompression::kDeflate;
  std::unique_ptr<staging::RawInflater> inflater;
  if (deflated) inflater = std::make_unique<staging::RawInflater>();
  bool ended = false;

  const Result opened = OpenChunks(
      entry,
      [&](const std::uint8_t*, std::size_t, const std::vector<std::uint8_t>& plain) {
        if (!deflated) return deliver(plain.data(), plain.size()) ? Result::Ok() : sinkResult;
        if (ended) return damaged;
        switch (inflater->Write(plain.data(), plain.size(), deliver)) {
          case staging::RawInflater::Status::kMore: break;
          case staging::RawInflater::Status::kEnd: ended = true; break;
          case staging::RawInflater::Status::kBad: return damaged;
          case staging::RawInflater::Status::kSinkRefused: return sinkResult;
        }
        return Result::Ok();
      },
      cancel, progress);
  if (!opened.ok()) return opened;
  if ((deflated && !ended) || delivered != entry.record.size) return damaged;
  return Result::Ok();
}

Result SealedReader::CopyEntry(const SealedEntry& entry, platform::File& out, const std::string& outName,
                               const CancelToken& cancel, ProgressCounter* progress) {
  using enum ResultKind;
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outName, out.LastError()); };
  // The record was authenticated when the directory was read; the stream is checked here.
  if (!file_->Seek(entry.offset, platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, path_, file_->LastError());
  }
  const std::int64_t recordSize = entry.streamOffset - entry.offset;
  const std::int64_t copied = out.CopyFrom(*file_, recordSize);
  if (copied < 0) return writeFailed();
  if (copied != recordSize) return Result::Failure(kDamaged, path_);
  if (progress) progress->Count(recordSize);
  if (entry.record.type == SealedEntryType::kFolder) return Result::Ok();
  return OpenChunks(
      entry,
      [&](const std::uint8_t* sealed, std::size_t size, const std::vector<std::uint8_t>&) {
        return out.Write(sealed, size) ? Result::Ok() : writeFailed();
      },
      cancel, progress);
}

}  // namespace tvx
