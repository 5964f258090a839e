#include "jobs/job_procs.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/classic/encrypt.h"
#include "engine/container.h"
#include "engine/sealed/encrypt.h"
#include "jobs/end_codes.h"
#include "jobs/existing_outputs.h"
#include "jobs/failure_reason.h"
#include "jobs/job_inputs.h"
#include "platform/path.h"

namespace tvx::jobs {
namespace {

// The end code, with the reason on its way when the job failed.
void PostEnd(NotificationTarget& target, JobNotify code, const Result& result, std::int64_t value = 0) {
  if (result.ok()) return target.Post(code, value);
  target.PostText(code, ToNarrow(FailureReason(result)));
}

// What a run did on the way, each list in a notification of its own, which the dialog shows as a
// message of its own. They go before the end code, so that the end's note can say it.
void PostReports(NotificationTarget& target, DecryptReport report) {
  if (!report.renamed.empty()) {
    OutputReport renamed;
    renamed.renamed = std::move(report.renamed);
    target.PostReport(JN_RENAMED, std::move(renamed));
  }
  if (!report.notWritten.empty()) {
    OutputReport notCreated;
    for (const DecryptReport::NotWritten& entry : report.notWritten) notCreated.notCreated.push_back(entry.path);
    target.PostReport(JN_NOT_CREATED, std::move(notCreated));
  }
}

// Opens the container for a change: its lock is held from before it is read until the handle goes.
Result OpenToChange(const JobContext& context, const std::string& path, const Password& password,
                    std::unique_ptr<Container>* container) {
  OpenOptions options;
  options.access = OpenOptions::Access::kChange;
  return OpenContainer(context.operation, path, password, container, options);
}

// A container decrypted whole (the 2.x format); existing files are asked about when there is
// someone to ask. It ends with the codes of its own.
void DecryptWhole(Container& container, const DecryptJob& job, const JobContext& context,
                  const OverwriteQuestion& ask) {
  DecryptTarget target;
  target.folder = job.outputFolder;
  target.overwrite = ask ? OverwriteMode::kAsk : OverwriteMode::kAll;
  target.ask = ask;
  DecryptReport report;
  const Result result = container.Decrypt(target, &report);
  PostReports(context.target, std::move(report));
  PostEnd(context.target, LegacyDecodeEndCode(result), result);
}

// A decryption that met a damaged entry gives out nothing of the run (its data are checked
// before any file takes its name): restore the whole entries, and report the damaged ones as not
// written. Returns `damaged` when the damage is not one entry's.
Result RestoreWholeEntries(Container& container, const DecryptJob& job, const Selection& selection,
                           const Result& damaged, DecryptReport* report) {
  std::vector<ListedEntry> entries;
  TestReport tested;
  if (!container.List(&entries).ok() || !container.Test(selection, &tested).ok()) return damaged;
  std::vector<std::int32_t> whole;
  std::vector<DecryptReport::NotWritten> broken;
  for (const TestedEntry& entry : tested.entries) {
    if (entry.state != EntryState::kDamaged) {
      whole.push_back(entry.index);
      continue;
    }
    const auto at = static_cast<std::size_t>(entry.index);
    // A format without folders names the entry by its stored name, which the report holds narrow.
    const std::string path =
        at < entries.size() && !entries[at].treePath.empty() ? platform::JoinPath(job.outputFolder, entries[at].treePath)
                                                             : ToNarrow(entry.name);
    broken.push_back({path, Result::Failure(ResultKind::kDamaged, path)});
  }
  if (broken.empty()) return damaged;
  Result result = Result::Ok();
  *report = DecryptReport();
  if (!whole.empty()) {
    DecryptTarget target;
    target.folder = job.outputFolder;
    target.selection = Selection::Only(std::move(whole));
    result = container.Decrypt(target, report);
  }
  if (result.ok()) report->notWritten.insert(report->notWritten.end(), broken.begin(), broken.end());
  return result;
}

}  // namespace

int EncryptJobProc(const EncryptJob& job, const JobContext& context) {
  const Result result =
      job.sealed ? EncryptSealed(context.operation, job.sources, job.outputPath, job.password,
                                 {job.compressionMode == CompressionMode::kZip, job.cost})
                 : EncryptFiles(context.operation, job.sources, job.outputPath, job.compressionMode, job.password);
  PostEnd(context.target, EncryptEndCode(result), result);
  return 1;
}

int DecryptJobProc(const DecryptJob& job, const JobContext& context,
                   const std::function<void()>& clearListSelection, const OverwriteQuestion& askOverwrite) {
  std::unique_ptr<Container> container;
  Result result = OpenContainer(context.operation, job.containerPath, job.password, &container);
  if (result.ok() && !container->traits().listable) {
    DecryptWhole(*container, job, context, askOverwrite);
    return 1;
  }
  DecryptReport report;
  if (result.ok()) {
    // The files in the way are settled from the container's own plan before anything is written.
    std::vector<ListedEntry> entries;
    std::vector<std::int32_t> selection = job.selection;
    bool everyFileKept = false;  // every file was in the way and answered no: nothing to do
    if (askOverwrite && container->List(&entries).ok() && !entries.empty()) {
      selection = SettleExistingOutputs(context.operation.fs, *container, job.outputFolder, entries.size(),
                                        job.selection, askOverwrite);
      everyFileKept = selection.empty();
    }
    if (!everyFileKept) {
      DecryptTarget target;
      target.folder = job.outputFolder;
      target.selection = Selection::AllIfEmpty(selection);
      result = container->Decrypt(target, &report);
      if (result.kind() == ResultKind::kDamaged) {
        result = RestoreWholeEntries(*container, job, target.selection, result, &report);
      }
    }
  }
  if (result.ok()) {
    PostReports(context.target, std::move(report));
    if (clearListSelection) clearListSelection();
  }
  PostEnd(context.target, DecryptEndCode(result), result);
  return 1;
}

int OpenJobProc(const OpenJob& job, const JobContext& context) {
  std::unique_ptr<Container> container;
  Result result = OpenContainer(context.operation, job.containerPath, job.password, &container);
  if (result.ok() && !container->traits().listable) result = Result::Failure(ResultKind::kLegacyFormat, job.containerPath);
  const Selection chosen = Selection::Only({job.entry});
  OutputPlan plan;
  if (result.ok()) result = container->PlanOutputs(chosen, job.folder, &plan);
  if (result.ok() && (plan.size() != 1 || plan.front().folder)) result = Result::Failure(ResultKind::kNoSuchEntry, job.containerPath);
  DecryptReport report;
  if (result.ok()) {
    DecryptTarget target;
    target.folder = job.folder;
    target.selection = chosen;
    result = container->Decrypt(target, &report);
  }
  if (result.ok() && report.written != 1) {
    result = report.notWritten.empty() ? Result::Failure(ResultKind::kCannotCreate, plan.front().path)
                                       : report.notWritten.front().why;
  }
  if (result.ok()) {
    context.target.PostText(JN_OPENED, plan.front().path);
  } else {
    PostEnd(context.target, OpenEndCode(result), result);
  }
  return 1;
}

int AddJobProc(const AddJob& job, const JobContext& context) {
  AddedCounts counts;
  std::unique_ptr<Container> container;
  // Locked before it is read: the end the entries go after is the end of the container written.
  Result result = OpenToChange(context, job.containerPath, job.password, &container);
  if (result.ok()) result = container->Add(job.sources, job.compressionMode, &counts);
  PostEnd(context.target, AddEndCode(result), result, result.ok() ? counts.added : 0);
  return 1;
}

int DeletionJobProc(const DeletionJob& job, const JobContext& context) {
  DeletedCounts counts;
  Result result;
  if (!job.selection.empty()) {
    std::unique_ptr<Container> container;
    // Locked before it is read: the positions are those of the container that is rewritten.
    result = OpenToChange(context, job.containerPath, job.password, &container);
    if (result.ok()) result = container->Delete(Selection::Only(job.selection), &counts);
  }
  PostEnd(context.target, DeleteEndCode(result), result, result.ok() ? counts.removed : 0);
  return 1;
}

}  // namespace tvx::jobs
