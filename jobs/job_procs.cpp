#include "jobs/job_procs.h"

#include <string>
#include <vector>

#include "engine/classic/decrypt.h"
#include "engine/classic/delete.h"
#include "engine/classic/encrypt.h"
#include "engine/classic/list.h"
#include "engine/classic/test.h"
#include "engine/legacy/decoder.h"
#include "engine/sealed/encrypt.h"
#include "engine/sealed/reader.h"
#include "jobs/end_codes.h"
#include "jobs/existing_outputs.h"
#include "jobs/failure_reason.h"
#include "platform/path.h"

namespace tvx::jobs {
namespace {

// Posts `code` with one line per item, when there are items.
template <typename Items, typename Line>
void PostLines(NotificationTarget& target, std::int32_t code, const Items& items, Line line) {
  if (items.empty()) return;
  std::string lines;
  for (const auto& item : items) {
    if (!lines.empty()) lines += '\n';
    lines += line(item);
  }
  target.PostText(code, std::move(lines));
}

// The end code, with the reason on its way when the job failed.
void PostEnd(NotificationTarget& target, JobNotify code, const Result& result) {
  if (result.ok()) return target.Post(code, 0);
  target.PostText(code, ToNarrow(FailureReason(result)));
}

void DecodeOlderFormat(const DecryptJob& job, const OperationContext& context, const OverwriteQuestion& ask) {
  // The older format is always decoded whole; existing files are asked about when there is
  // someone to ask.
  OverwriteMode overwriteMode = ask ? OverwriteMode::kAsk : OverwriteMode::kAll;
  std::vector<std::string> notCreated;
  const Result result = DecodeLegacyContainer(context, job.containerPath, job.outputFolder, job.password,
                                              overwriteMode, ask, &notCreated);
  // What failed goes first, so that the end's note can say it.
  PostLines(*context.target, JN_NOT_CREATED, notCreated, [](const std::string& path) { return path; });
  PostEnd(*context.target, LegacyDecodeEndCode(result), result);
}

// A sealed container refuses to give out anything when any chosen entry is damaged: restore the
// whole ones, and report the damaged ones as not written.
Result RestoreWholeEntries(const DecryptJob& job, const OperationContext& context,
                           const std::vector<ListedEntry>& entries, const std::vector<std::int32_t>& selection,
                           const Result& damaged, DecryptReport* report) {
  TestReport tested;
  if (!TestContainer(context, job.containerPath, job.password, selection, &tested).ok()) return damaged;
  std::vector<std::int32_t> whole;
  std::vector<DecryptReport::NotWritten> broken;
  for (const TestedEntry& entry : tested.entries) {
    if (entry.state != EntryState::kDamaged) {
      whole.push_back(entry.index);
      continue;
    }
    const auto at = static_cast<std::size_t>(entry.index);
    const std::string path = at < entries.size() ? platform::JoinPath(job.outputFolder, entries[at].treePath)
                                                 : entry.name;
    broken.push_back({path, Result::Failure(ResultKind::kDamaged, path)});
  }
  if (broken.empty()) return damaged;  // the damage is not one entry's
  Result result = Result::Ok();
  if (!whole.empty()) {
    *report = DecryptReport();
    result = DecryptContainer(context, job.containerPath, job.outputFolder, job.password, whole, report);
  }
  if (result.ok()) report->notWritten.insert(report->notWritten.end(), broken.begin(), broken.end());
  return result;
}

}  // namespace

int EncryptJobProc(const EncryptJob& job, const OperationContext& context) {
  const Result result =
      job.sealed ? EncryptSealed(context, job.sources, job.outputPath, job.password,
                                 {job.compressionMode == CompressionMode::kZip, job.cost})
                 : EncryptFiles(context, job.sources, job.outputPath, job.compressionMode, job.password);
  PostEnd(*context.target, EncryptEndCode(result), result);
  return 1;
}

int DecryptJobProc(const DecryptJob& job, const OperationContext& context,
                   const std::function<void()>& clearListSelection, const OverwriteQuestion& askOverwrite) {
  // The listing names the files in the way before anything is written; when it fails, the
  // decryption itself says why.
  std::vector<ListedEntry> entries;
  std::vector<std::int32_t> selection = job.selection;
  const bool listed = ListContainer(context, job.containerPath, job.password, &entries).ok();
  bool everyFileKept = false;  // every file was in the way and answered no: nothing to do
  if (listed && askOverwrite && !entries.empty()) {
    selection = SettleExistingOutputs(context.fs, job.outputFolder, entries, job.selection, askOverwrite);
    everyFileKept = selection.empty();
  }
  DecryptReport report;
  Result result = Result::Ok();
  if (!everyFileKept) {
    result = DecryptContainer(context, job.containerPath, job.outputFolder, job.password, selection, &report);
  }
  if (result.kind() == ResultKind::kOlderFormat) {
    DecodeOlderFormat(job, context, askOverwrite);
    return 1;
  }
  if (result.kind() == ResultKind::kDamaged && listed && IsSealedContainer(context.fs, job.containerPath)) {
    result = RestoreWholeEntries(job, context, entries, selection, result, &report);
  }
  if (result.ok()) {
    using Renamed = DecryptReport::Renamed;
    using NotWritten = DecryptReport::NotWritten;
    // What happened on the way goes first, so that the end's note can say it.
    PostLines(*context.target, JN_RENAMED, report.renamed,
              [](const Renamed& renamed) { return renamed.storedName + '\t' + renamed.path; });
    PostLines(*context.target, JN_NOT_CREATED, report.notWritten, [](const NotWritten& entry) { return entry.path; });
    if (clearListSelection) clearListSelection();
  }
  PostEnd(*context.target, DecryptEndCode(result), result);
  return 1;
}

int DeletionJobProc(const DeletionJob& job, const OperationContext& context) {
  DeletedCounts counts;
  const Result result = DeleteEntries(context, job.containerPath, job.password, job.selection, &counts);
  if (result.ok()) {
    context.target->Post(DeleteEndCode(result), counts.removed);
  } else {
    PostEnd(*context.target, DeleteEndCode(result), result);
  }
  return 1;
}

}  // namespace tvx::jobs
