#include "engine/sealed/encrypt.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/output/lock.h"
#include "engine/output/names.h"
#include "engine/progress_counter.h"
#include "engine/sealed/stream.h"
#include "engine/output/temporary_output.h"
#include "platform/narrow_text.h"
#include "platform/path.h"
#include "platform/unnamed_file.h"
#include "staging/raw_deflate.h"
#include "staging/zip_stream.h"

namespace tvx {
namespace {

constexpr std::size_t kReadBlock = 256 * 1024;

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

// Streams one file's bytes, deflated or not, into the container; exactly `record.size` bytes
// are read, so the record always agrees with the data.
Result WriteFileData(const OperationContext& context, const Planned& item, const SealedKeys& keys,
                     const std::array<std::uint8_t, 2 * kIdSize>& binding, SealedRecord& record,
                     platform::File& out, const std::string& outPath, ProgressCounter& progress,
                     std::uint64_t* streamLength) {
  using enum ResultKind;
  platform::Error reason = platform::Error::kOk;
  auto in = context.fs.OpenForRead(item.narrowPath, &reason);
  if (!in) return Result::Failure(kCannotRead, item.narrowPath, reason);
  SealedStreamWriter stream(keys.data, binding, record.streamHeader, out);
  std::unique_ptr<staging::RawDeflater> deflater;
  if (record.compression == SealedCompression::kDeflate) deflater = std::make_unique<staging::RawDeflater>();
  auto toStream = [&](const std::uint8_t* data, std::size_t size) { return stream.Add(data, size); };
  auto writeFailed = [&] { return Result::Failure(kCannotWrite, outPath, out.LastError()); };

  // No larger than the file: a small one is read in one call, and no room is cleared for nothing.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::clamp<std::uint64_t>(record.size, 1, kReadBlock)));
  std::uint64_t remaining = record.size;
  do {
    const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(remaining, buffer.size()));
    const std::int64_t got = want == 0 ? 0 : in->Read(buffer.data(), want);
    if (got < 0) return Result::Failure(kCannotRead, item.narrowPath, in->LastError());
    if (got != static_cast<std::int64_t>(want)) return Result::Failure(kSourceChanged, item.narrowPath);
    remaining -= want;
    const bool sent = deflater ? deflater->Write(buffer.data(), want, remaining == 0, toStream)
                               : stream.Add(buffer.data(), want);
    if (!sent) return writeFailed();
    progress.Count(static_cast<std::int64_t>(want));
    progress.PostIfChanged();
    if (context.cancel.Take()) return Result::Failure(kCancelled);
  } while (remaining > 0);
  sodium_memzero(buffer.data(), buffer.size());
  if (!stream.Finish()) return writeFailed();
  *streamLength = stream.length();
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

  // Each record is written back once its stream's length is known, which a stream cannot take:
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
  __int128 total = 0;
  // The output, which creating the container would truncate before it is read as a source.
  const std::optional<platform::FileInfo> existingOutput = stream ? std::nullopt : fs.Stat(outputPath);
  for (std::size_t i = 0; i < sources.size(); ++i) {
    const std::string& path = sources[i].path;
    // Only looked at: a file is opened once, when it is packed (a source that cannot be read
    // then fails the run, as a file inside a folder does).
    auto info = fs.Stat(path);
    if (!info || (!info->is_directory && !info->is_regular)) continue;
    if (existingOutput && info->device == existingOutput->device && info->inode == existingOutput->inode) {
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
    planned.push_back({i, path, RecordFor(*info, utf8)});
    if (info->is_directory) {
      if (Result walked = WalkFolder(walk, i, path, utf8); !walked.ok()) return walked;
    }
  }
  if (planned.size() > kMaxSealedEntries) return Result::Failure(kTooLarge);
  for (const Planned& item : planned) total += item.record.size;
  ProgressCounter progress(context.progress, total);

  SealedPrelude prelude;
  prelude.cost = options.cost;
  randombytes_buf(prelude.salt, sizeof prelude.salt);
  randombytes_buf(prelude.headerNonce, sizeof prelude.headerNonce);
  prelude.headerLength = static_cast<std::uint32_t>(SealedHeaderLength(planned.size()));
  SealedKeys keys;
  if (!password.utf8()) return Result::Failure(kWrongPassword);  // narrow text that is not GB18030
  if (!DeriveSealedKeys(*password.utf8(), prelude.salt, prelude.cost, &keys)) return Result::Failure(kUnsupported);
  std::memcpy(prelude.keyCheck, keys.check, kKeySize);
  SealedHeader header;
  randombytes_buf(header.containerId.data(), kIdSize);
  header.entries.resize(planned.size());
  for (EntryId& id : header.entries) randombytes_buf(id.data(), kIdSize);
  std::uint8_t preludeBytes[kSealedPreludeSize];
  EncodePrelude(prelude, preludeBytes);
  const std::vector<std::uint8_t> sealedHeader = SealHeaderBytes(keys, preludeBytes, header);
  if (!out.Write(preludeBytes, sizeof preludeBytes) || !out.Write(sealedHeader.data(), sealedHeader.size())) {
    return writeFailed();
  }

  std::size_t announced = sources.size();
  for (std::size_t k = 0; k < planned.size(); ++k) {
    Planned& item = planned[k];
    if (item.position != announced) {
      announced = item.position;
      context.progress.FileStarted(announced);
    }
    SealedRecord& record = item.record;
    const bool file = record.type == SealedEntryType::kFile;
    if (file && options.compress && !IsPrecompressedExtension(platform::LastComponent(item.narrowPath))) {
      record.compression = SealedCompression::kDeflate;
    }
    const auto binding = EntryBinding(header.containerId, header.entries[k]);
    // The stream's header is made before the record is sealed: the record carries it.
    std::uint64_t streamLength = 0;
    std::int64_t recordAt = out.Tell();
    if (recordAt < 0) return writeFailed();
    if (!file) {
      const std::vector<std::uint8_t> bytes = SealRecordBytes(keys, header.containerId, header.entries[k], record);
      std::uint8_t length[8] = {};
      if (bytes.empty()) return Result::Failure(kTooLarge, item.narrowPath);
      if (!out.Write(bytes.data(), bytes.size()) || !out.Write(length, sizeof length)) return writeFailed();
      continue;
    }
    // The record goes first with a zero stream length, which is put right once the stream is
    // written (a deflated stream's length is known only then). Its size stays that of the record
    // sealed again, so the data follows it in place.
    std::vector<std::uint8_t> placeholder = SealRecordBytes(keys, header.containerId, header.entries[k], record);
    if (placeholder.empty()) return Result::Failure(kTooLarge, item.narrowPath);
    const std::int64_t streamAt = recordAt + static_cast<std::int64_t>(placeholder.size()) + 8;
    if (!out.Seek(streamAt, platform::SeekFrom::kBegin)) return writeFailed();
    if (Result data = WriteFileData(context, item, keys, binding, record, out, finalPath, progress, &streamLength);
        !data.ok()) {
      return data;
    }
    const std::vector<std::uint8_t> bytes = SealRecordBytes(keys, header.containerId, header.entries[k], record);
    std::uint8_t length[8];
    PutLe64(length, streamLength);
    if (!out.Seek(recordAt, platform::SeekFrom::kBegin) || !out.Write(bytes.data(), bytes.size()) ||
        !out.Write(length, sizeof length) || !out.Seek(0, platform::SeekFrom::kEnd)) {
      return writeFailed();
    }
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
  for (const Planned& item : planned) ++(item.record.type == SealedEntryType::kFolder ? notes.folders : notes.files);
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

}  // namespace tvx
