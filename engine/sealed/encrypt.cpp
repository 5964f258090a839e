#include "engine/sealed/encrypt.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/output/lock.h"
#include "engine/output/names.h"
#include "engine/packing_progress.h"
#include "engine/progress_counter.h"
#include "engine/sealed/chunks.h"
#include "engine/sealed/reader.h"
#include "engine/sealed/worker_pool.h"
#include "engine/output/temporary_output.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/processors.h"
#include "platform/unnamed_file.h"
#include "staging/deflate_or_store.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {


struct Planned {
  std::size_t position = 0;  // of the source it comes from
  std::string narrowPath;    // the file or folder to pack
  SealedRecord record;       // path, type, size, mode and time; the rest is filled when written
};

// A file by identity (device and inode), whatever its name.
using FileIdentity = std::pair<std::uint64_t, std::uint64_t>;

struct Walk {
  platform::FileSystem& fs;
  // The container being written and the one it replaces, which may lie in a walked folder: never
  // packed, or each run would pack the last one.
  std::vector<FileIdentity> skipped;
  std::vector<Planned>* planned;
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
// (which is then no shorter, so it covers what the first try wrote). A restart takes a new nonce
// prefix: no nonce seals two plaintexts.
class ChunkSink final : public staging::FormSink {
 public:
  ChunkSink(const ChunkKey& key, WorkerPool& pool, SealedRecord& record, platform::File& out, std::int64_t dataAt)
      : key_(key), pool_(pool), record_(record), out_(out), dataAt_(dataAt) {}
  bool Begin(staging::DataForm form) override {
    record_.compression = form == staging::DataForm::kDeflated ? SealedCompression::kDeflate : SealedCompression::kNone;
    if (chunks_) {
      chunks_.reset();
      randombytes_buf(record_.noncePrefix, sizeof record_.noncePrefix);
      std::memcpy(key_.noncePrefix, record_.noncePrefix, sizeof key_.noncePrefix);
    }
    if (!out_.Seek(dataAt_, platform::SeekFrom::kBegin)) return false;
    chunks_ = std::make_unique<ChunkWriter>(&pool_, key_, out_);
    return true;
  }
  bool Write(const std::uint8_t* data, std::size_t size) override { return chunks_->Add(data, size); }
  ChunkWriter& chunks() { return *chunks_; }

 private:
  ChunkKey key_;
  WorkerPool& pool_;
  SealedRecord& record_;
  platform::File& out_;
  const std::int64_t dataAt_;
  std::unique_ptr<ChunkWriter> chunks_;
};

// Seals one file's bytes, deflated or not, into chunks after its frame; exactly `record.size`
// bytes are read, so the record always agrees with the data. Stores the data's size in the record.
// A file to deflate is stored instead (compression 0, a new nonce prefix) where deflating it does
// not pay.
Result WriteFileData(const OperationContext& context, const Planned& item, const ChunkKey& key, WorkerPool& pool,
                     SealedRecord& record, platform::File& out, const std::string& outPath, ProgressCounter& progress) {
  using enum ResultKind;
  platform::Error reason = platform::Error::kOk;
  auto in = context.fs.OpenForRead(item.narrowPath, &reason);
  if (!in) return Result::Failure(kCannotRead, item.narrowPath, reason);
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outPath, out.LastError()); };

  if (record.compression == SealedCompression::kDeflate) {
    const std::int64_t dataAt = out.Tell();
    if (dataAt < 0) return writeFailed();
    ChunkSink sink(key, pool, record, out, dataAt);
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

  ChunkWriter chunks(&pool, key, out);
  std::vector<std::uint8_t> buffer(kSealedIoBlock);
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

// Adds every source to the walk's plan, each under a top-level name that `topNames` has not
// given yet, and the folders' contents below them; sources that cannot be opened are left out.
// `outputPath` (empty for none) is the container, which no source may be.
Result PlanSources(Walk& walk, const std::vector<EncryptSource>& sources, const std::string& outputPath,
                   OutputNames& topNames) {
  using enum ResultKind;
  platform::FileSystem& fs = walk.fs;
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& path = sources[i].path;
    auto info = fs.Stat(path);
    if (!info || (!info->is_directory && !fs.OpenForRead(path))) continue;
    if (!outputPath.empty() && platform::IsSameFile(fs, path, outputPath)) {
      return Result::Failure(kOutputIsInput, outputPath);
    }
    const std::string name = platform::LastComponent(path);
    if (name.empty() || name == "." || name == "..") return Result::Failure(kBadName, path);
    // The name as typed when the caller has it; else the narrow name, converted once.
    const std::optional<std::string> typed =
        sources[i].name.empty() ? platform::NarrowToUtf8(name) : std::optional<std::string>(sources[i].name.utf8());
    if (!StorableName(typed)) return NotStorable(path, typed);
    const std::string utf8 = topNames.NextUtf8(*typed);
    if (!IsSafeEntryPath(utf8)) return Result::Failure(kBadName, path);
    walk.planned->push_back({i, path, RecordFor(*info, utf8)});
    if (info->is_directory) {
      if (Result walked = WalkFolder(walk, i, path, utf8); !walked.ok()) return walked;
    }
  }
  return Result::Ok();
}

__int128 TotalSize(const std::vector<Planned>& planned) {
  __int128 total = 0;
  for (const Planned& item : planned) total += item.record.size;
  return total;
}

void CountPacked(const std::vector<Planned>& planned, SealedEncryptReport* notes) {
  for (const Planned& item : planned) ++(item.record.type == SealedEntryType::kFolder ? notes->folders : notes->files);
}

// Writes one planned entry at the end of `out`: its frame, and a file's chunks after it. A file's
// frame goes first with its record as it stands, then is sealed again once the data's size is
// known (a deflated stream's only then); its length stays the same, so the chunks follow in place.
Result WriteEntry(const OperationContext& context, Planned& item, const SealedEncryptOptions& options,
                  const SealedKeys& keys, const EntryId& containerId, const EntryId& id, WorkerPool& pool,
                  platform::File& out, const std::string& outPath, ProgressCounter& progress) {
  using enum ResultKind;
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outPath, out.LastError()); };
  SealedRecord& record = item.record;
  const bool file = record.type == SealedEntryType::kFile;
  if (file && options.compress && !IsPrecompressedExtension(platform::LastComponent(item.narrowPath))) {
    record.compression = SealedCompression::kDeflate;
  }
  if (file) randombytes_buf(record.noncePrefix, sizeof record.noncePrefix);
  const bool deflatePlanned = file && record.compression == SealedCompression::kDeflate;
  record.dataSize = file && !deflatePlanned ? record.size : 0;
  const std::int64_t frameAt = out.Tell();
  if (frameAt < 0) return writeFailed();
  const std::vector<std::uint8_t> frame = SealRecordFrame(keys, containerId, id, record);
  if (frame.empty()) return Result::Failure(kTooLarge, item.narrowPath);
  if (!out.Write(frame.data(), frame.size())) return writeFailed();
  if (!file) return Result::Ok();
  if (Result data = WriteFileData(context, item, ChunkKeyFor(keys, containerId, id, record), pool, record, out,
                                  outPath, progress);
      !data.ok()) {
    return data;
  }
  // A frame sealed for deflated data is sealed again: their size, and the form they took.
  if (!deflatePlanned) return Result::Ok();
  const std::vector<std::uint8_t> sealed = SealRecordFrame(keys, containerId, id, record);
  // Back to the chunks' end, which need not be the file's (an append writes over old bytes).
  const std::int64_t end = out.Tell();
  if (end < 0 || !out.Seek(frameAt, platform::SeekFrom::kBegin) || !out.Write(sealed.data(), sealed.size()) ||
      !out.Seek(end, platform::SeekFrom::kBegin)) {
    return writeFailed();
  }
  return Result::Ok();
}

}  // namespace

namespace {

// Both forms of the operation: into a file at `outputPath`, or, when `stream` is set, onto that
// stream (named `outputPath` in failures), written from start to end.
Result Seal(const OperationContext& context, const std::vector<EncryptSource>& sources, const std::string& outputPath,
            const Password& password, const SealedEncryptOptions& options, SealedEncryptReport* report,
            platform::File* stream) {
  using enum ResultKind;
  if (sources.empty()) return Result::Failure(kCannotRead);
  if (!InitSealing() || !CostAccepted(options.cost)) return Result::Failure(kUnsupported);
  platform::FileSystem& fs = context.fs;
  SealedEncryptReport notes;
  std::string finalPath = outputPath;
  std::unique_ptr<platform::FileLock> lock;
  if (!stream) {
    if (Result locked = LockExistingOutput(fs, outputPath, &finalPath, &lock); !locked.ok()) return locked;
  }

  // A compressed file's record and the prelude are written back once what they hold is known,
  // which a stream cannot take:
  // for one, the container is put together in a file without a name (encrypted bytes only, freed
  // however the process ends) and then copied onto it.
  TemporaryOutput written(fs, finalPath);
  std::unique_ptr<platform::File> spool;
  if (stream) {
    platform::Error why = platform::Error::kOk;
    spool = platform::CreateUnnamedFile(platform::TemporaryFolder(), &why);
    if (!spool) return Result::Failure(kCannotCreate, platform::TemporaryFolder(), why);
  } else if (Result opened = written.Open(); !opened.ok()) {
    return opened;
  }
  platform::File& out = spool ? *spool : written.file();
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, finalPath, out.LastError()); };

  // The plan: every entry with its path in the container, before anything is written.
  std::vector<Planned> planned;
  Walk walk{fs, {}, &planned, &notes};
  if (!stream) {
    for (const std::string& output : {written.temporaryPath(), finalPath}) {
      if (auto self = fs.Stat(output)) walk.skipped.push_back({self->device, self->inode});
    }
  }
  OutputNames topNames;
  if (Result made = PlanSources(walk, sources, stream ? std::string() : outputPath, topNames); !made.ok()) return made;
  if (planned.size() > kMaxSealedEntries) return Result::Failure(kTooLarge);
  ProgressCounter progress(context.progress, TotalSize(planned));

  SealedPrelude prelude;
  prelude.cost = options.cost;
  randombytes_buf(prelude.salt, sizeof prelude.salt);
  randombytes_buf(prelude.containerId.data(), kIdSize);
  SealedKeys keys;
  if (!password.utf8()) return Result::Failure(kWrongPassword);  // narrow text that is not GB18030
  if (!DeriveSealedKeys(*password.utf8(), prelude.salt, prelude.cost, &keys)) return Result::Failure(kUnsupported);
  std::memcpy(prelude.keyCheck, keys.check, kKeySize);
  // The prelude goes first as a place holder: where the directory lies is known at the end.
  std::uint8_t preludeBytes[kSealedPreludeSize];
  EncodePrelude(prelude, preludeBytes);
  if (!out.Write(preludeBytes, sizeof preludeBytes)) return writeFailed();

  WorkerPool pool;
  std::vector<EntryId> ids(planned.size());
  std::size_t announced = sources.size();
  for (std::size_t k = 0; k < planned.size(); ++k) {
    Planned& item = planned[k];
    if (item.position != announced) {
      announced = item.position;
      context.progress.FileStarted(announced);
    }
    randombytes_buf(ids[k].data(), kIdSize);
    if (Result written =
            WriteEntry(context, item, options, keys, prelude.containerId, ids[k], pool, out, finalPath, progress);
        !written.ok()) {
      return written;
    }
  }
  const std::int64_t directoryAt = out.Tell();
  if (directoryAt < 0) return writeFailed();
  prelude.directoryOffset = static_cast<std::uint64_t>(directoryAt);
  EncodePrelude(prelude, preludeBytes);
  const std::vector<std::uint8_t> directory = SealDirectoryFrame(keys, preludeBytes, ids);
  if (!out.Write(directory.data(), directory.size()) || !out.Seek(0, platform::SeekFrom::kBegin) ||
      !out.Write(preludeBytes, sizeof preludeBytes) || !out.Seek(0, platform::SeekFrom::kEnd)) {
    return writeFailed();
  }

  if (spool) {
    const std::int64_t size = spool->Tell();
    if (size < 0 || !spool->Seek(0, platform::SeekFrom::kBegin)) {
      return Result::Failure(kCannotRead, platform::TemporaryFolder(), spool->LastError());
    }
    if (stream->CopyFrom(*spool, size) != size || !stream->Flush()) {
      return Result::Failure(kCannotWrite, outputPath, stream->LastError());
    }
  } else if (Result committed = written.Commit(AttributesFor(fs, finalPath), kContainerDurability);
             !committed.ok()) {
    return committed;
  }
  progress.Finish();
  CountPacked(planned, &notes);
  if (report) *report = std::move(notes);
  return Result::Ok();
}

}  // namespace

Result EncryptSealed(const OperationContext& context, const std::vector<EncryptSource>& sources,
                     const std::string& outputPath, const Password& password, const SealedEncryptOptions& options,
                     SealedEncryptReport* report) {
  return Seal(context, sources, outputPath, password, options, report, nullptr);
}

Result EncryptSealedToStream(const OperationContext& context, const std::vector<EncryptSource>& sources,
                             platform::File& stream, const std::string& streamName, const Password& password,
                             const SealedEncryptOptions& options, SealedEncryptReport* report) {
  return Seal(context, sources, streamName, password, options, report, &stream);
}

Result AppendSealed(const OperationContext& context, SealedReader& reader, const std::vector<SealedEntry>& directory,
                    const std::string& target, const std::vector<EncryptSource>& sources,
                    const SealedEncryptOptions& options, SealedEncryptReport* report) {
  using enum ResultKind;
  if (sources.empty()) return Result::Failure(kCannotRead);
  platform::FileSystem& fs = context.fs;
  SealedEncryptReport notes;
  std::vector<Planned> planned;
  Walk walk{fs, {}, &planned, &notes};
  if (auto self = fs.Stat(target)) walk.skipped.push_back({self->device, self->inode});
  // New top-level names keep clear of those the container holds.
  OutputNames topNames;
  for (const SealedEntry& entry : directory) {
    if (entry.record.path.find('/') == std::string::npos) (void)topNames.NextUtf8(entry.record.path);
  }
  if (Result made = PlanSources(walk, sources, target, topNames); !made.ok()) return made;
  if (planned.size() > kMaxSealedEntries - directory.size()) return Result::Failure(kTooLarge);
  ProgressCounter progress(context.progress, TotalSize(planned));

  platform::Error why = platform::Error::kOk;
  std::unique_ptr<platform::File> out = fs.OpenForUpdate(target, &why);
  if (!out) return Result::Failure(kCannotWrite, target, why);
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, target, out->LastError()); };
  // From the end of the directory on: what an interrupted append left there is written over.
  if (!out->Seek(reader.directoryEnd(), platform::SeekFrom::kBegin)) return writeFailed();
  WorkerPool pool;
  std::vector<EntryId> ids = reader.entryIds();
  std::size_t announced = sources.size();
  for (Planned& item : planned) {
    if (item.position != announced) {
      announced = item.position;
      context.progress.FileStarted(announced);
    }
    EntryId& id = ids.emplace_back();
    randombytes_buf(id.data(), kIdSize);
    if (Result written =
            WriteEntry(context, item, options, reader.keys(), reader.containerId(), id, pool, *out, target, progress);
        !written.ok()) {
      return written;
    }
  }
  const std::int64_t directoryAt = out->Tell();
  if (directoryAt < 0) return writeFailed();
  SealedPrelude prelude = reader.preludeFields();
  prelude.directoryOffset = static_cast<std::uint64_t>(directoryAt);
  std::uint8_t preludeBytes[kSealedPreludeSize];
  EncodePrelude(prelude, preludeBytes);
  const std::vector<std::uint8_t> sealedDirectory = SealDirectoryFrame(reader.keys(), preludeBytes, ids);
  if (!out->Write(sealedDirectory.data(), sealedDirectory.size()) || !out->Sync()) return writeFailed();
  // The one write that makes the new entries the container's: until it is on the disk, the old
  // directory is the one the prelude names. Should it fail, the old offset is put back.
  constexpr std::int64_t kDirectoryField = 84;
  if (!out->Seek(kDirectoryField, platform::SeekFrom::kBegin) || !out->Write(preludeBytes + kDirectoryField, 8) ||
      !out->Sync()) {
    const Result failed = writeFailed();
    std::uint8_t old[kSealedPreludeSize];
    EncodePrelude(reader.preludeFields(), old);
    if (out->Seek(kDirectoryField, platform::SeekFrom::kBegin) && out->Write(old + kDirectoryField, 8)) (void)out->Sync();
    return failed;
  }
  // On the disk now: closing cannot lose it.
  (void)out->Close();
  progress.Finish();
  CountPacked(planned, &notes);
  if (report) *report = std::move(notes);
  return Result::Ok();
}

}  // namespace tvx
