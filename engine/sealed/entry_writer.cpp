#include "engine/sealed/entry_writer.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/packing_progress.h"
#include "engine/sealed/chunks.h"
#include "engine/sealed/worker_pool.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/processors.h"
#include "staging/deflate_or_store.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

struct Walk {
  platform::FileSystem& fs;
  // The container being written and the one it replaces, which may lie in a walked folder: never
  // packed, or each run would pack the last one.
  std::vector<FileIdentity> skipped;
  std::vector<PlannedSealedEntry>* planned;
  SealedEncryptReport* report;
};

// Whether the sealed format can hold `utf8Name` as one part of a path: UTF-8 text (nullopt when
// the name has no UTF-8 form) without the characters that separate folders on some systems.
bool StorableName(const std::optional<std::string>& utf8Name) {
  return utf8Name && utf8Name->find_first_of(":\\") == std::string::npos;
}

// The failure for a name the format cannot hold, found before anything is written.
Result NotStorable(const std::string& path, const std::optional<std::string>& utf8Name) {
  return Result::Failure(ResultKind::kNameNotStorable, path,
                         utf8Name ? platform::Error::kOk : platform::Error::kBadName);
}

SealedRecord RecordFor(const platform::FileInfo& info, std::string utf8Path) {
  SealedRecord record;
  record.type = info.is_directory ? SealedEntryType::kFolder : SealedEntryType::kFile;
  record.size = info.is_directory ? 0 : static_cast<std::uint64_t>(info.size);
  record.mode = info.permissions & 0777;
  record.modified = info.modification_time;
  record.path = std::move(utf8Path);
  return record;
}

// Adds the folder's entries below `utf8Path`, depth first in name order. Links are not followed.
Result WalkFolder(Walk& walk, std::size_t position, const std::string& folder, const std::string& utf8Path) {
  platform::Error reason = platform::Error::kOk;
  auto names = walk.fs.ListFolder(folder, &reason);
  if (!names) return Result::Failure(ResultKind::kCannotRead, folder, reason);
  for (const std::string& name : *names) {
    const std::string path = platform::JoinPath(folder, name);
    const std::optional<std::string> utf8 = platform::NarrowToUtf8(name);
    if (!StorableName(utf8)) return NotStorable(path, utf8);
    auto info = walk.fs.LinkStat(path);
    if (!info) return Result::Failure(ResultKind::kCannotRead, path);
    if (info->is_link) {
      walk.report->skippedLinks.push_back(path);
      continue;
    }
    if (!info->is_directory && !info->is_regular) {
      walk.report->skippedOther.push_back(path);
      continue;
    }
    if (std::find(walk.skipped.begin(), walk.skipped.end(), FileIdentity{info->device, info->inode}) !=
        walk.skipped.end()) {
      continue;
    }
    std::string child = utf8Path;
    child.append("/").append(*utf8);
    if (!IsSafeEntryPath(child)) return Result::Failure(ResultKind::kTooLarge, path);
    walk.planned->push_back({position, path, RecordFor(*info, child)});
    if (info->is_directory) {
      if (Result walked = WalkFolder(walk, position, path, child); !walked.ok()) return walked;
    }
  }
  return Result::Ok();
}

// A file's chunks, started again in place when its deflated form gives way to the stored one
// (which is then no shorter, so it covers what the first try wrote). The second start draws a new
// nonce prefix: no chunk nonce is ever used for two plaintexts, even ones overwritten.
class ChunkSink final : public staging::FormSink {
 public:
  ChunkSink(WorkerPool& pool, const SealedKeys& keys, const EntryId& containerId, const EntryId& id,
            SealedRecord& record, platform::File& out, std::int64_t dataAt)
      : pool_(pool), keys_(keys), containerId_(containerId), id_(id), record_(record), out_(out), dataAt_(dataAt) {}
  bool Begin(staging::DataForm form) override {
    record_.compression = form == staging::DataForm::kDeflated ? SealedCompression::kDeflate : SealedCompression::kNone;
    if (chunks_) randombytes_buf(record_.noncePrefix, sizeof record_.noncePrefix);
    chunks_.reset();
    if (!out_.Seek(dataAt_, platform::SeekFrom::kBegin)) return false;
    chunks_ = std::make_unique<ChunkWriter>(&pool_, ChunkKeyFor(keys_, containerId_, id_, record_), out_);
    return true;
  }
  bool Write(const std::uint8_t* data, std::size_t size) override { return chunks_->Add(data, size); }
  ChunkWriter& chunks() { return *chunks_; }

 private:
  WorkerPool& pool_;
  const SealedKeys& keys_;
  const EntryId& containerId_;
  const EntryId& id_;
  SealedRecord& record_;
  platform::File& out_;
  const std::int64_t dataAt_;
  std::unique_ptr<ChunkWriter> chunks_;
};

// Seals one file's bytes, deflated or not, into chunks after its frame; exactly `record.size`
// bytes are read, so the record always agrees with the data. A file to deflate is stored instead
// (compression 0) where deflating it does not pay. Stores the data's size in the record.
Result WriteFileData(const OperationContext& context, const PlannedSealedEntry& item, const SealedKeys& keys,
                     const EntryId& containerId, const EntryId& id, WorkerPool& pool, SealedRecord& record,
                     platform::File& out, const std::string& outPath, ProgressCounter& progress) {
  using enum ResultKind;
  platform::Error reason = platform::Error::kOk;
  auto in = context.fs.OpenForRead(item.narrowPath, &reason);
  if (!in) return Result::Failure(kCannotRead, item.narrowPath, reason);
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outPath, out.LastError()); };

  if (record.compression == SealedCompression::kDeflate) {
    const std::int64_t dataAt = out.Tell();
    if (dataAt < 0) return writeFailed();
    ChunkSink sink(pool, keys, containerId, id, record, out, dataAt);
    PackingProgress reporter(progress, context.cancel);
    const staging::FormOutcome data = staging::DeflateOrStore(*in, static_cast<std::int64_t>(record.size), sink,
                                                              &reporter, platform::UsableProcessors());
    switch (data.status) {
      case ZipStatus::kOk: break;
      case ZipStatus::kStopped: return Result::Failure(kCancelled);
      case ZipStatus::kSourceFailed: return Result::Failure(kCannotRead, item.narrowPath, data.reason);
      case ZipStatus::kSourceChanged: return Result::Failure(kSourceChanged, item.narrowPath);
      default: return writeFailed();
    }
    if (!sink.chunks().Finish()) return writeFailed();
    record.dataSize = sink.chunks().dataSize();
    return Result::Ok();
  }

  ChunkWriter chunks(&pool, ChunkKeyFor(keys, containerId, id, record), out);
  if (std::optional<Result> sealed =
          chunks.SealFrom(*in, record.size, item.narrowPath, outPath, context.cancel, &progress)) {
    if (!sealed->ok()) return *sealed;
    record.dataSize = chunks.dataSize();
    return Result::Ok();
  }
  // No larger than the file: a small one is read in one call, and no room is cleared for nothing.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(record.size, 1, kSealedIoBlock)));
  std::uint64_t remaining = record.size;
  Result status;
  do {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
    const std::int64_t got = want == 0 ? 0 : in->ReadBlock(buffer.data(), want);
    if (got < 0) {
      status = Result::Failure(kCannotRead, item.narrowPath, in->LastError());
      break;
    }
    if (got != static_cast<std::int64_t>(want)) {
      status = Result::Failure(kSourceChanged, item.narrowPath);
      break;
    }
    remaining -= want;
    if (!chunks.Add(buffer.data(), want)) {
      status = writeFailed();
      break;
    }
    progress.Count(static_cast<std::int64_t>(want));
    progress.PostIfChanged();
    if (context.cancel.Take()) {
      status = Result::Failure(kCancelled);
      break;
    }
  } while (remaining > 0);
  sodium_memzero(buffer.data(), buffer.size());
  if (!status.ok()) return status;
  if (!chunks.Finish()) return writeFailed();
  record.dataSize = chunks.dataSize();
  return Result::Ok();
}

// Writes one planned entry at the end of `out`: its frame, and a file's chunks after it. A file's
// frame goes first with its record as it stands, then is sealed again once the data's size is
// known (a deflated stream's only then); its length stays the same, so the chunks follow in place.
Result WriteEntry(const OperationContext& context, PlannedSealedEntry& item, const SealedKeys& keys, const EntryId& containerId,
                  const EntryId& id, WorkerPool& pool, platform::File& out, const std::string& outPath,
                  ProgressCounter& progress) {
  using enum ResultKind;
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outPath, out.LastError()); };
  SealedRecord& record = item.record;
  const bool file = record.type == SealedEntryType::kFile;
  if (file) randombytes_buf(record.noncePrefix, sizeof record.noncePrefix);
  record.dataSize = file && record.compression == SealedCompression::kNone ? record.size : 0;
  const std::int64_t frameAt = out.Tell();
  if (frameAt < 0) return writeFailed();
  const std::vector<std::uint8_t> frame = SealRecordFrame(keys, containerId, id, record);
  if (frame.empty()) return Result::Failure(kTooLarge, item.narrowPath);
  if (!out.Write(frame.data(), frame.size())) return writeFailed();
  if (!file) return Result::Ok();
  const bool toDeflate = record.compression == SealedCompression::kDeflate;
  if (Result data = WriteFileData(context, item, keys, containerId, id, pool, record, out, outPath, progress);
      !data.ok()) {
    return data;
  }
  // A file to deflate has its frame sealed again, whichever form its data took.
  if (!toDeflate) return Result::Ok();
  const std::vector<std::uint8_t> sealed = SealRecordFrame(keys, containerId, id, record);
  if (!out.Seek(frameAt, platform::SeekFrom::kBegin) || !out.Write(sealed.data(), sealed.size()) ||
      !out.Seek(0, platform::SeekFrom::kEnd)) {
    return writeFailed();
  }
  return Result::Ok();
}

}  // namespace

Result PlanSealedEntries(platform::FileSystem& fs, const std::vector<EncryptSource>& sources,
                         const std::string& container, std::vector<FileIdentity> skipped, OutputNames& topNames,
                         std::vector<PlannedSealedEntry>* planned, SealedEncryptReport* notes) {
  using enum ResultKind;
  Walk walk{fs, std::move(skipped), planned, notes};
  // The container, which creating it anew would truncate, and an add would grow, while it is read.
  const std::optional<platform::FileInfo> existing = container.empty() ? std::nullopt : fs.Stat(container);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& path = sources[i].path;
    // Only looked at: a file is opened once, when it is packed (a source that cannot be read
    // then fails the run, as a file inside a folder does).
    auto info = LookAt(fs, sources[i]);
    if (!info || (!info->is_directory && !info->is_regular)) continue;
    if (existing && info->device == existing->device && info->inode == existing->inode) {
      return Result::Failure(kOutputIsInput, container);
    }
    const std::string name = platform::LastComponent(path);
    if (name.empty() || name == "." || name == "..") return Result::Failure(kBadName, path);
    // The name as typed when the caller has it; else the narrow name, converted once.
    const std::optional<std::string> typed =
        sources[i].name.empty() ? platform::NarrowToUtf8(name) : std::optional<std::string>(sources[i].name.utf8());
    if (!StorableName(typed)) return NotStorable(path, typed);
    const std::string utf8 = topNames.NextUtf8(*typed);
    if (!IsSafeEntryPath(utf8)) return Result::Failure(kBadName, path);
    planned->push_back({i, path, RecordFor(*info, utf8)});
    if (info->is_directory) {
      if (Result walked = WalkFolder(walk, i, path, utf8); !walked.ok()) return walked;
    }
  }
  return Result::Ok();
}

Result WriteSealedEntries(const OperationContext& context, std::size_t sourceCount,
                          std::vector<PlannedSealedEntry>& planned, bool compress, const SealedKeys& keys,
                          const EntryId& containerId, platform::File& out, const std::string& outPath,
                          ProgressCounter& progress, std::vector<EntryId>* ids) {
  WorkerPool pool;
  std::size_t announced = sourceCount;
  for (PlannedSealedEntry& item : planned) {
    if (item.position != announced) {
      announced = item.position;
      context.progress.FileStarted(announced);
    }
    EntryId& id = ids->emplace_back();
    randombytes_buf(id.data(), kIdSize);
    if (item.record.type == SealedEntryType::kFile && compress &&
        !IsPrecompressedExtension(platform::LastComponent(item.narrowPath))) {
      item.record.compression = SealedCompression::kDeflate;
    }
    if (Result written = WriteEntry(context, item, keys, containerId, id, pool, out, outPath, progress);
        !written.ok()) {
      return written;
    }
  }
  return Result::Ok();
}

}  // namespace tvx
