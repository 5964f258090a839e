#include "engine/classic/test.h"

#include <algorithm>

#include "engine/classic/entry_check.h"
#include "engine/classic/reader.h"
#include "engine/entry_selection.h"
#include "engine/progress_counter.h"
#include "engine/sealed/reader.h"
#include "platform/narrow_text.h"

namespace tvx {
namespace {

using Selected = std::function<bool(std::int32_t)>;

Result TestSealed(const OperationContext& context, const std::string& path, const std::string& password,
                  const Selected& selected, TestReport* report) {
  report->sealed = true;
  SealedReader reader;
  if (Result opened = reader.Open(context.fs, path, password); !opened.ok()) return opened;
  std::vector<SealedEntry> directory;
  if (Result read = reader.ReadDirectory(&directory); !read.ok()) return read;
  __int128 total = 0;
  for (const SealedEntry& entry : directory) total += selected(entry.index) ? entry.streamLength : 0;
  ProgressCounter progress(context.progress, total);
  auto discard = [](const std::uint8_t*, std::size_t) { return Result::Ok(); };
  for (const SealedEntry& entry : directory) {
    if (!selected(entry.index)) continue;
    const Result checked = reader.ReadStream(entry, discard, context.cancel, &progress);
    if (!checked.ok() && checked.kind() != ResultKind::kDamaged) return checked;
    report->entries.push_back({entry.index, platform::Utf8ToNarrow(entry.record.path).value_or(entry.record.path),
                               checked.ok() ? EntryState::kWhole : EntryState::kDamaged});
  }
  progress.Finish();
  return Result::Ok();
}

Result TestClassic(const OperationContext& context, const std::string& path, const std::string& password,
                   const Selected& selected, TestReport* report) {
  using enum ResultKind;
  OpenedContainer container;
  if (Result opened = OpenContainerForReading(context.fs, path, password, &container); !opened.ok()) return opened;
  ProgressCounter progress(context.progress, container.size - kFirstRecordOffset);
  for (std::int32_t i = 0; i < container.count; ++i) {
    AesContext cipher;
    EntryRecord record;
    if (Result read = ReadSoundRecord(container, path, cipher, &record); !read.ok()) return read;
    if (record.storedSize > BytesLeft(container)) return Result::Failure(kDamaged, path);
    const std::int64_t dataStart = container.file->Tell();
    if (selected(i)) {
      EntryState state = EntryState::kNotCheckable;
      if (record.kind == EntryKind::kZipped) {
        bool whole = false;
        if (Result checked = CheckZippedEntry(container, path, record, &whole); !checked.ok()) {
          return checked;
        }
        state = whole ? EntryState::kWhole : EntryState::kDamaged;
      }
      report->entries.push_back({i, record.name, state});
    }
    if (!container.file->Seek(dataStart + record.storedSize, platform::SeekFrom::kBegin)) {
      return Result::Failure(kCannotRead, path, container.file->LastError());
    }
    progress.Count(kRecordSize + record.storedSize);
    progress.PostIfChanged();
    if (context.cancel.Take()) return Result::Failure(kCancelled);
  }
  progress.Finish();
  return Result::Ok();
}

}  // namespace

Result TestContainer(const OperationContext& context, const std::string& containerPath, const std::string& password,
                     const std::vector<std::int32_t>& selection, TestReport* report) {
  const std::vector<std::int32_t> chosen = SortedUnique(selection);
  const Selected selected = [&](std::int32_t i) {
    return chosen.empty() || std::binary_search(chosen.begin(), chosen.end(), i);
  };
  *report = TestReport{};
  if (IsSealedContainer(context.fs, containerPath)) return TestSealed(context, containerPath, password, selected, report);
  return TestClassic(context, containerPath, password, selected, report);
}

}  // namespace tvx
