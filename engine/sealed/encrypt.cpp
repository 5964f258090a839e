#include "engine/sealed/encrypt.h"

#include <sodium.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "engine/output/lock.h"
#include "engine/output/names.h"
#include "engine/output/temporary_output.h"
#include "engine/progress_counter.h"
#include "engine/sealed/entry_writer.h"
#include "platform/path.h"
#include "platform/unnamed_file.h"

namespace tvx {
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
  std::vector<PlannedSealedEntry> planned;
  std::vector<FileIdentity> skipped;
  if (!stream) {
    for (const std::string& output : {written.temporaryPath(), finalPath}) {
      if (auto self = fs.Stat(output)) skipped.push_back({self->device, self->inode});
    }
  }
  OutputNames topNames;
  if (Result plannedAll = PlanSealedEntries(fs, sources, stream ? std::string() : outputPath, std::move(skipped),
                                            topNames, &planned, &notes);
      !plannedAll.ok()) {
    return plannedAll;
  }
  __int128 total = 0;
  if (planned.size() > kMaxSealedEntries) return Result::Failure(kTooLarge);
  for (const PlannedSealedEntry& item : planned) total += item.record.size;
  ProgressCounter progress(context.progress, total);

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

  std::vector<EntryId> ids;
  if (Result written = WriteSealedEntries(context, sources.size(), planned, options.compress, keys, prelude.containerId,
                                          out, finalPath, progress, &ids);
      !written.ok()) {
    return written;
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
  for (const PlannedSealedEntry& item : planned) ++(item.record.type == SealedEntryType::kFolder ? notes.folders : notes.files);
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
