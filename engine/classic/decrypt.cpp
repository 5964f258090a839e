#include "engine/classic/decrypt.h"

#include <algorithm>

#include "engine/classic/entry_data.h"
#include "engine/classic/restore_compressed.h"
#include "engine/classic/shown_text.h"
#include "engine/output/entry_failure.h"
#include "engine/output/plan.h"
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

}  // namespace

Result DecryptClassic(const OperationContext& context, OpenedContainer& container, const std::string& containerPath,
                      const std::string& outputFolder, const Selection& selection, DecryptReport* report) {
  using enum ResultKind;
  platform::FileSystem& fs = context.fs;
  if (Result rewound = RewindClassic(container, containerPath); !rewound.ok()) return rewound;

  ProgressCounter progress(context.progress, container.size - kFirstRecordOffset);
  DecryptReport done;
  OutputPlanner planner(outputFolder);
  TransferBuffer transfer;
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
    } else if (platform::IsSameFile(fs, outputPath, containerPath)) {
      // An entry named like the container would replace it while it is being read.
      restored = Result::Failure(kOutputIsInput, outputPath);
    } else if (const platform::Error inTheWay = platform::CheckOwnOutputName(fs, outputPath);
               inTheWay != platform::Error::kOk) {
      // A link or FIFO of that name is the user's or someone else's: named, neither followed nor
      // replaced.
      restored = Result::Failure(kCannotCreate, outputPath, inTheWay);
    } else if (record.kind == EntryKind::kZipped) {
      restored = RestoreCompressed(context, container, containerPath, record, outputPath, progress);
    } else {
      // The entry's name shows only a whole file; an existing file of that name stays as it is
      // until then.
      TemporaryOutput out(fs, outputPath);
      restored = out.Open();
      if (restored.ok()) {
        restored =
            StreamData(context, transfer, container, containerPath, cipher, record, out.file(), outputPath, progress);
      }
      if (restored.ok()) restored = out.Commit(NewFileAttributes());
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
  progress.Finish();
  if (report) *report = std::move(done);
  return Result::Ok();
}

}  // namespace tvx
