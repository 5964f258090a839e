/*
 * Opens a sealed container and reads it. Attach checks the fixed prelude and Unlock derives the
 * keys, and both must run before any call that reads entries, since those calls use keys_.
 * ReadDirectory walks the entry frames up to the sealed directory, which must list exactly the ids
 * walked, in order. The file position, the decoded fields, the keys and the directory ids are
 * shared by every call. ReadStream and WriteEntry decrypt chunks, and inflate them for compressed
 * entries. CopyEntry passes the sealed bytes on unchanged but still authenticates them. A worker
 * pool for the chunks is made on first use.
 */
#include "engine/sealed/reader.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>

#include "platform/standard_input.h"
#include "staging/raw_deflate.h"

namespace tvx {
namespace {

// The longest sealed record a frame may claim. ReadEntryFrame refuses a longer length before it
// allocates anything for it.
constexpr std::size_t kMaxSealedRecord = kRecordFixedSize + kMaxSealedPath + kAeadTagSize;

}  // namespace

// Open needs no bytes already read, so Attach reads the whole prelude itself. A negative size
// counts as a read failure.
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
  // `head` holds bytes the caller has already read from the start of the file. Clamping it keeps
  // the copy inside prelude_, and the rest is read from the file.
  headCount = std::min(headCount, sizeof prelude_);
  if (headCount > 0) std::memcpy(prelude_, head, headCount);
  const std::int64_t more = file_->Read(prelude_ + headCount, sizeof prelude_ - headCount);
  if (more < 0) return Result::Failure(kCannotRead, path, file_->LastError());
  const auto got = static_cast<std::int64_t>(headCount) + more;
  // The marker is checked on whatever arrived. A short file without the marker is kNotContainer. A
  // short file that has the marker is kDamaged.
  if (!IsSealedMarker(prelude_, static_cast<std::size_t>(got))) return Result::Failure(kNotContainer, path);
  if (got != static_cast<std::int64_t>(sizeof prelude_)) return Result::Failure(kDamaged, path);
  DecodePrelude(prelude_, &fields_);
  if (fields_.version == kFirstSealedLayout) return Result::Failure(kDevelopmentLayout, path);
  if (fields_.version != kSealedVersion || fields_.kdf != kSealedKdfArgon2id || !CostAccepted(fields_.cost)) {
    return Result::Failure(kUnsupported, path);
  }
  // The directory lies after the prelude, and within the file when its size is known.
  const std::uint64_t least = DirectoryFrameSize(0);
  // The min keeps the subtraction from wrapping on a tiny file. For example, with size 100 and a
  // least frame of 40, the offset must lie in [prelude size, 60]. With size 30, the bound becomes
  // 0, so every offset fails.
  if (fields_.directoryOffset < sizeof prelude_ ||
      fields_.directoryOffset > static_cast<std::uint64_t>(size_) - std::min<std::uint64_t>(least, size_)) {
    return Result::Failure(kDamaged, path);
  }
  return Result::Ok();
}

// Swaps in the file and prelude left after an append, keeping the path and the keys. The directory
// ids and directoryEnd_ are cleared, so the directory has to be read again.
void SealedReader::TakeAppended(std::unique_ptr<platform::File> file, std::int64_t size,
                                const std::uint8_t prelude[kSealedPreludeSize]) {
  file_ = std::move(file);
  size_ = size;
  std::memcpy(prelude_, prelude, sizeof prelude_);
  DecodePrelude(prelude_, &fields_);
  ids_.clear();
  directoryEnd_ = 0;
}

Result SealedReader::Unlock(const Password& password) {
  using enum ResultKind;
  // Narrow text that is not GB18030 has no UTF-8 form: no sealed container was made with it.
  if (!password.utf8()) return Result::Failure(kWrongPassword, path_);
  // Each call derives a fresh key set, replacing any earlier one.
  keys_ = std::make_unique<SealedKeys>();
  if (!DeriveSealedKeys(*password.utf8(), fields_.salt, fields_.cost, keys_.get())) {
    return Result::Failure(kCannotRead, path_);
  }
  // Compares the derived check value with the stored one in constant time. A mismatch is the only
  // case reported as a wrong password once the password has a UTF-8 form.
  if (sodium_memcmp(keys_->check, fields_.keyCheck, kKeySize) != 0) return Result::Failure(kWrongPassword, path_);
  return Result::Ok();
}

WorkerPool& SealedReader::pool() {
  // The pool is made on the first chunk read and kept for later reads.
  if (!pool_) pool_ = std::make_unique<WorkerPool>();
  return *pool_;
}

ChunkSpan SealedReader::SpanOf(const SealedEntry& entry) const {
  // The chunk key is derived from the container id, the entry id and the record together.
  return {ChunkKeyFor(*keys_, fields_.containerId, entry.id, entry.record), entry.record.dataSize, entry.streamOffset};
}

// Expects the file to be positioned just after the frame's type byte, which ReadDirectory has
// already read. `limit` is the directory offset, and the whole frame and its stream must end at or
// before it.
Result SealedReader::ReadEntryFrame(std::int64_t offset, std::int64_t limit, SealedEntry* entry) {
  using enum ResultKind;
  const Result damaged = Result::Failure(kDamaged, path_);
  std::uint8_t prefix[kEntryFramePrefix];
  prefix[0] = kEntryFrame;
  if (limit - offset < static_cast<std::int64_t>(kEntryFramePrefix) ||
      !platform::ReadExactly(*file_, prefix + 1, sizeof prefix - 1)) {
    return damaged;
  }
  std::memcpy(entry->id.data(), prefix + 1, kIdSize);
  const std::uint32_t length = GetLe32(prefix + 1 + kIdSize);
  // The length must at least cover the fixed record and its tag, stay within kMaxSealedRecord and
  // fit before the limit.
  if (length < kRecordFixedSize + kAeadTagSize || length > kMaxSealedRecord ||
      static_cast<std::int64_t>(length) > limit - offset - static_cast<std::int64_t>(kEntryFramePrefix)) {
    return damaged;
  }
  std::vector<std::uint8_t> sealed(length);
  if (!platform::ReadExactly(*file_, sealed.data(), sealed.size())) return damaged;
  entry->offset = offset;
  if (!OpenRecordBytes(*keys_, fields_.containerId, entry->id, prefix + 1 + kIdSize + 4, sealed, &entry->record)) {
    return damaged;
  }
  const SealedRecord& record = entry->record;
  const bool folder = record.type == SealedEntryType::kFolder;
  // A folder has no chunks; a stored file's data are its own bytes.
  if (folder ? record.size != 0 || record.dataSize != 0
             : record.compression == SealedCompression::kNone && record.dataSize != record.size) {
    return damaged;
  }
  // The chunk stream starts right after the sealed record, and its length follows from dataSize.
  entry->streamOffset = offset + static_cast<std::int64_t>(kEntryFramePrefix + length);
  entry->streamLength = folder ? 0 : StreamLengthFor(record.dataSize);
  if (record.dataSize > static_cast<std::uint64_t>(limit) ||
      entry->streamLength > static_cast<std::uint64_t>(limit - entry->streamOffset)) {
    return damaged;
  }
  return Result::Ok();
}

// Walks from the first entry to directoryOffset, skipping directory frames an append superseded.
// Entries are indexed in the order met. `visit` sees each entry before its data is skipped.
Result SealedReader::ReadDirectory(std::vector<SealedEntry>* entries, const EntryVisitor& visit) {
  using enum ResultKind;
  const Result damaged = Result::Failure(kDamaged, path_);
  auto seek = [&](std::int64_t to) {
    return file_->Seek(to, platform::SeekFrom::kBegin) ? Result::Ok()
                                                       : Result::Failure(kCannotRead, path_, file_->LastError());
  };
  const auto directory = static_cast<std::int64_t>(fields_.directoryOffset);
  std::int64_t offset = firstEntryOffset();
  if (Result at = seek(offset); !at.ok()) return at;
  std::vector<EntryId> walked;
  while (offset < directory) {
    std::uint8_t type = 0;
    if (!platform::ReadExactly(*file_, &type, 1)) return damaged;
    if (type == kDirectoryFrame) {
      // A directory an append superseded: its entries are listed again in the one named.
      std::uint8_t length[4];
      if (!platform::ReadExactly(*file_, length, sizeof length)) return damaged;
      const std::uint64_t frame = kDirectoryFramePrefix + static_cast<std::uint64_t>(GetLe32(length));
      if (frame > static_cast<std::uint64_t>(directory - offset)) return damaged;
      offset += static_cast<std::int64_t>(frame);
      if (Result at = seek(offset); !at.ok()) return at;
      continue;
    }
    // A byte that is neither frame type, or an entry past kMaxSealedEntries, ends the walk as
    // damaged.
    if (type != kEntryFrame || walked.size() == kMaxSealedEntries) return damaged;
    SealedEntry entry;
    entry.index = static_cast<std::int32_t>(walked.size());
    if (Result read = ReadEntryFrame(offset, directory, &entry); !read.ok()) return read;
    // The visitor may consume the entry's stream. The seek that follows puts the position back at
    // the entry's end either way.
    if (visit) {
      if (Result visited = visit(entry); !visited.ok()) return visited;
    }
    offset = entry.end();
    if (Result at = seek(offset); !at.ok()) return at;
    walked.push_back(entry.id);
    entries->push_back(std::move(entry));
  }
  // The last frame has to end exactly at the directory offset. A frame overrunning it has already
  // failed.
  if (offset != directory) return damaged;
  std::uint8_t head[kDirectoryFramePrefix];
  if (!platform::ReadExactly(*file_, head, sizeof head)) return damaged;
  const std::uint32_t length = GetLe32(head + 1);
  // The directory's length must be the one a directory of exactly the walked count has.
  if (kDirectoryFramePrefix + static_cast<std::uint64_t>(length) != DirectoryFrameSize(walked.size())) return damaged;
  std::vector<std::uint8_t> sealed(length);
  if (!platform::ReadExactly(*file_, sealed.data(), sealed.size())) return damaged;
  std::vector<EntryId> listed;
  // Comparing the ids in order refuses a directory that drops, adds or reorders entries.
  if (!OpenDirectoryFrame(*keys_, prelude_, head, sealed, &listed) || listed != walked) return damaged;
  ids_ = std::move(listed);
  directoryEnd_ = directory + static_cast<std::int64_t>(kDirectoryFramePrefix + length);
  return Result::Ok();
}

Result SealedReader::ReadStream(const SealedEntry& entry, const PlainSink& sink, const CancelToken& cancel,
                                ProgressCounter* progress, std::uint64_t offset, std::uint64_t length) {
  using enum ResultKind;
  const Result damaged = Result::Failure(kDamaged, path_);
  if (entry.record.type == SealedEntryType::kFolder) return Result::Ok();
  const std::uint64_t size = entry.record.size;
  // The range is clamped to the content. With size 10, offset 4 and length 100, it becomes [4,
  // 10). An offset of 20 gives an empty range and returns Ok at once.
  const std::uint64_t from = std::min(offset, size);
  const std::uint64_t to = from + std::min(length, size - from);
  const bool whole = from == 0 && to == size;
  if (!whole && from == to) return Result::Ok();

  // Hands on the part of [at, at + n) of the entry's plaintext that lies in the range; true once
  // the range is complete.
  std::uint64_t produced = 0;
  bool complete = false;
  Result sinkResult;
  // `produced` is the plaintext position, skipped bytes included. Only the overlap of [at,
  // produced) with [from, to) goes to the sink.
  auto deliver = [&](const std::uint8_t* data, std::size_t n) {
    const std::uint64_t at = produced;
    produced += n;
    // A compressed entry that expands past its size stops at once.
    if (produced > size) {
      sinkResult = damaged;
      return false;
    }
    const std::uint64_t begin = std::max(at, from);
    const std::uint64_t end = std::min(produced, to);
    sinkResult = begin < end ? sink(data + (begin - at), static_cast<std::size_t>(end - begin)) : Result::Ok();
    // Set only for a partial range, so that the chunk loop can stop early.
    complete = !whole && produced >= to;
    return sinkResult.ok();
  };

  const ChunkSpan span = SpanOf(entry);
  const std::uint64_t chunks = ChunkCount(entry.record.dataSize);
  if (entry.record.compression == SealedCompression::kNone) {
    const std::uint64_t first = whole ? 0 : from / kSealedChunk;
    // The last chunk index rounds up, so a range ending inside a chunk still reads that chunk.
    // `produced` starts at the first chunk's position so the offsets line up.
    const std::uint64_t end = whole ? chunks : (to + kSealedChunk - 1) / kSealedChunk;
    produced = first * kSealedChunk;
    return OpenChunks(
        &pool(), *file_, path_, span, first, end,
        [&](std::span<const std::uint8_t>, std::span<const std::uint8_t> plain) {
          return deliver(plain.data(), plain.size()) ? Result::Ok() : sinkResult;
        },
        cancel, progress);
  }

  // A deflated stream can only be inflated from its start, so every chunk is opened even for a
  // range.
  staging::RawInflater inflater;
  bool ended = false;
  const Result opened = OpenChunks(
      &pool(), *file_, path_, span, 0, chunks,
      [&](std::span<const std::uint8_t>, std::span<const std::uint8_t> plain) {
        if (ended) return damaged;  // data after the deflated stream's end
        switch (inflater.Write(plain.data(), plain.size(), deliver)) {
          case staging::RawInflater::Status::kMore: break;
          case staging::RawInflater::Status::kEnd: ended = true; break;
          case staging::RawInflater::Status::kBad: return damaged;
          // Once the range is complete, a refusal becomes kCancelled to stop the chunks. The check
          // after the loop turns it back into Ok.
          case staging::RawInflater::Status::kSinkRefused: return complete ? Result::Failure(kCancelled) : sinkResult;
        }
        return complete ? Result::Failure(kCancelled) : Result::Ok();
      },
      cancel, progress);
  // A range read stops the chunks once its last byte has come out.
  if (complete && (opened.ok() || opened.kind() == kCancelled) && sinkResult.ok()) return Result::Ok();
  if (!opened.ok()) return opened;
  // A whole read must reach the deflate end and produce exactly the recorded size.
  if (!ended || produced != size) return damaged;
  return Result::Ok();
}

Result SealedReader::WriteEntry(const SealedEntry& entry, platform::File& out, const std::string& outName,
                                const CancelToken& cancel, ProgressCounter* progress) {
  // For a stored entry, chunks may be written straight to their places in `out`. When the fast
  // path returns no result, the plain stream is used instead.
  if (entry.record.compression == SealedCompression::kNone && entry.record.size == entry.record.dataSize) {
    if (std::optional<Result> filled = OpenChunksAtPositions(&pool(), *file_, path_, SpanOf(entry), out, outName, cancel,
                                                             progress)) {
      return *filled;
    }
  }
  return ReadStream(
      entry,
      [&](const std::uint8_t* data, std::size_t size) {
        return out.Write(data, size) ? Result::Ok() : Result::Failure(ResultKind::kCannotWrite, outName, out.LastError());
      },
      cancel, progress);
}

Result SealedReader::CopyEntry(const SealedEntry& entry, platform::File& out, const std::string& outName,
                               const CancelToken& cancel, ProgressCounter* progress) {
  using enum ResultKind;
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outName, out.LastError()); };
  // The record was authenticated when the directory was read; the chunks are checked here.
  if (!file_->Seek(entry.offset, platform::SeekFrom::kBegin)) {
    return Result::Failure(kCannotRead, path_, file_->LastError());
  }
  // The entry frame's bytes are copied raw. A short copy means the file ended early, which makes
  // it damaged rather than a write failure.
  const std::int64_t frameSize = entry.streamOffset - entry.offset;
  const std::int64_t copied = out.CopyFrom(*file_, frameSize);
  if (copied < 0) return writeFailed();
  if (copied != frameSize) return Result::Failure(kDamaged, path_);
  if (progress) progress->Count(frameSize);
  if (entry.record.type == SealedEntryType::kFolder) return Result::Ok();
  // Each chunk's sealed bytes are written only after they open, so a damaged chunk stops the copy.
  return OpenChunks(
      &pool(), *file_, path_, SpanOf(entry), 0, ChunkCount(entry.record.dataSize),
      [&](std::span<const std::uint8_t> sealed, std::span<const std::uint8_t>) {
        return out.WriteBlock(sealed.data(), sealed.size()) ? Result::Ok() : writeFailed();
      },
      cancel, progress);
}

}  // namespace tvx
