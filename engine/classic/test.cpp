/*
 * Tests an unlocked classic container record by record from its first, rewinding first. For each
 * selected position it notes the name and a state; only zipped entries are checked, and stored
 * ones are reported as not checkable. Each record's data must fit in the file before anything
 * reads it. The file is then placed just past that data whatever the check read, so the next
 * record is read from a known position.
 */
#include "engine/classic/test.h"

#include "engine/classic/entry_check.h"
#include "engine/classic/shown_text.h"
#include "engine/progress_counter.h"

namespace tvx {

Result TestClassic(const OperationContext& context, OpenedContainer& container, const std::string& path,
                   const Selection& selection, TestReport* report) {
  using enum ResultKind;
  if (Result rewound = RewindClassic(container, path); !rewound.ok()) return rewound;
  ProgressCounter progress(context.progress, container.size - kFirstRecordOffset);
  for (std::int32_t i = 0; i < container.count; ++i) {
    AesContext cipher;
    EntryRecord record;
    if (Result read = ReadSoundRecord(container, path, cipher, &record); !read.ok()) return read;
    if (record.storedSize > BytesLeft(container)) return Result::Failure(kDamaged, path);
    const std::int64_t dataStart = container.file->Tell();
    if (selection.Contains(i)) {
      EntryState state = EntryState::kNotCheckable;
      if (record.kind == EntryKind::kZipped) {
        bool whole = false;
        if (Result checked = CheckZippedEntry(container, path, record, &whole); !checked.ok()) {
          return checked;
        }
        state = whole ? EntryState::kWhole : EntryState::kDamaged;
      }
      report->entries.push_back({i, ShownText(record.name), state});
    }
    if (!container.file->Seek(dataStart + record.storedSize, platform::SeekFrom::kBegin)) {
      return Result::Failure(kCannotRead, path, container.file->LastError());
    }
    // Each step counts the record and its stored data, which adds up to the total of bytes after
    // the header.
    progress.Count(kRecordSize + record.storedSize);
    progress.PostIfChanged();
    if (context.cancel.Take()) return Result::Failure(kCancelled);
  }
  progress.Finish();
  return Result::Ok();
}

}  // namespace tvx
