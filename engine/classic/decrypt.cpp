#include "engine/classic/decrypt.h"

#include <algorithm>

#include "engine/classic/entry_data.h"
#include "engine/classic/restore_compressed.h"
#include "engine/classic/shown_text.h"
#include "engine/output/entry_failure.h"
#include "engine/output/plan.h"
#include "engine/output/publish_batch.h"
#include "engine/output/temporary_output.h"
#include "engine/progress_counter.h"
#include "platform/path.h"

namespace tvx {
namespace {

// Decrypts `record`'s data from the container's position into `out` (named `outPath`), dropping
// the padding, and flushes `out`. Polls for a cancel after every chunk.
Result StreamData(const OperationContext& context, TransferBuffer& transfer, OpenedContainer& container,
                  const std::string& containerPath, AesContext& cipher, const EntryRecord& record, platform::File& out,
                  const std::string& outPath, ProgressCounter& progress) {
  return DecryptEntryData(context, transfer, cipher, {*container.file, containerPath}, record.storedSize,
                          record.dataSize, {out, outPath}, progress);
}

// Files that replace others wait for one sync of them all, at most this many at a time: each
// waiting file holds its names in memory, and these keep a run of any size within its memory.
constexpr std::size_t kReplacingPerBatch = 4096;

// The entries of DecryptClassic, into *done; a file that replaces another waits in `replacing`,
// named with the others once kReplacingPerBatch wait, and by the caller at the end, also when
// this fails.
Result RestoreEntries(const OperationContext& context, OpenedContainer& container, const std::string& containerPath,
                      const std::string& outputFolder, const Selection& selection, ProgressCounter& progress,
                      PublishBatch& replacing, DecryptReport& done) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  OutputPlanner planner(outputFolder);
  TransferBuffer transfer;
  // The container as its open file says, under whatever name an entry would reach it.
  // A file handed to `replacing` is named with the others once enough wait.
  auto waitForName = [&] {
    if (replacing.size() >= kReplacingPerBatch) replacing.Publish(&done.notWritten, &done.written);
  };
  std::optional<platform::FileInfo> containerFile = container.file->Info();
  if (containerFile && containerFile->inode == 0) containerFile = fs.Stat(containerPath);  // it cannot say
  for (std::int32_t i = 0; i < container.count; ++i) {
    AesContext cipher;
    EntryRecord record;
    if (Result read = ReadSoundRecord(container, containerPath, cipher, &record); !read.ok()) return read;
    progress.Count(kRecordSize);
    if (!selection.Contains(i)) {
      if (!container.file->Seek(record.storedSize, platform::SeekFrom::kCurrent)) {
        return Result::Failure(kDamaged, containerPath);
      }
      progress.Count(record.storedSize);
      progress.PostIfChanged();
      continue;
    }
    // Data cut off: fail before any output exists rather than write a shortened file.
    if (record.storedSize > BytesLeft(container)) return Result::Failure(kDamaged, containerPath);

    const std::int64_t dataStart = container.file->Tell();
    const std::optional<PlannedOutput> planned = planner.PlaceByName(i, record.name, record.path);
    const std::string outputPath =
        planned ? planned->path : platform::JoinPath(outputFolder, StoredFileName(record.name, record.path));
    context.progress.Writing(outputPath);
    if (planned && planned->change != NameChange::kNone) done.renamed.push_back({ShownText(record.name), outputPath, planned->change});

    Result restored;
    if (!planned) {
      restored = Result::Failure(kBadName, outputPath);
    } else if (const std::optional<platform::FileInfo> existing = fs.LinkStat(outputPath);
               existing && containerFile && existing->device == containerFile->device &&
               existing->inode == containerFile->inode) {
      // An entry named like the container would replace it while it is being read.
      restored = Result::Failure(kOutputIsInput, outputPath);
    } else if (const platform::Error inTheWay = platform::CheckOwnOutputName(existing);
               inTheWay != platform::Error::kOk) {
      // A link or FIFO of that name is the user's or someone else's: named, neither followed nor
      // replaced.
      restored = Result::Failure(kCannotCreate, outputPath, inTheWay);
    } else if (record.kind == EntryKind::kZipped) {
      bool waiting = false;
      restored = RestoreCompressed(context, container, containerPath, record, outputPath, progress, replacing, &waiting);
      if (restored.ok() && waiting) {
        waitForName();
        continue;  // counted when it is named
      }
    } else {
      // The entry's name shows only a whole file; an existing file of that name stays as it is
      // until then. A new file shows at once; one that replaces another waits for the others to
      // reach the disk with it.
      auto out = std::make_unique<TemporaryOutput>(fs, outputPath);
      restored = out->Open(FittingOutputBuffer(static_cast<std::uint64_t>(record.dataSize)));
      if (restored.ok()) {
        restored =
            StreamData(context, transfer, container, containerPath, cipher, record, out->file(), outputPath, progress);
      }
      if (restored.ok() && out->replaces()) {
        restored = replacing.Add(std::move(out), NewFileAttributes());
        if (restored.ok()) {
          waitForName();
          continue;  // counted when it is named
        }
      } else if (restored.ok()) {
        restored = out->Commit(NewFileAttributes());
      }
    }
    if (restored.ok()) {
      ++done.written;
      continue;
    }
    if (!IsEntryFailure(restored, outputPath)) return restored;
    done.notWritten.push_back({outputPath, restored});
    const std::int64_t here = container.file->Tell();
    if (dataStart < 0 || here < 0 || !container.file->Seek(dataStart + record.storedSize, platform::SeekFrom::kBegin)) {
      return Result::Failure(kCannotRead, containerPath, container.file->LastError());
    }
    progress.Count(dataStart + record.storedSize - here);
    progress.PostIfChanged();
  }
  return Result::Ok();
}

}  // namespace

Result DecryptClassic(const OperationContext& context, OpenedContainer& container, const std::string& containerPath,
                      const std::string& outputFolder, const Selection& selection, DecryptReport* report) {
  if (Result rewound = RewindClassic(container, containerPath); !rewound.ok()) return rewound;
  ProgressCounter progress(context.progress, container.size - kFirstRecordOffset);
  DecryptReport done;
  PublishBatch replacing(context.fs, outputFolder);
  const Result restored =
      RestoreEntries(context, container, containerPath, outputFolder, selection, progress, replacing, done);
  // Whole files are given their names also when the run stops early, as those named before.
  replacing.Publish(&done.notWritten, &done.written);
  if (!restored.ok()) return restored;
  progress.Finish();
  if (report) *report = std::move(done);
  return Result::Ok();
}

}  // namespace tvx
