#include "jobs/job_procs.h"

#include <memory>
#include <string>
#include <vector>

#include "engine/classic/encrypt.h"
#include "engine/container.h"
#include "engine/sealed/encrypt.h"
#include "jobs/end_codes.h"

namespace tvx::jobs {
namespace {

// The unwritten paths of a report, as the dialog is told of them.
OutputReport NotCreated(const DecryptReport& report) {
  OutputReport outputs;
  for (const DecryptReport::NotWritten& entry : report.notWritten) outputs.notCreated.push_back(entry.path);
  return outputs;
}

// A container decrypted whole (the 2.x format): every file, replacing what exists, without a
// question; it ends with the codes of its own.
void DecryptWhole(Container& container, const DecryptJob& job, const JobContext& context) {
  DecryptTarget target;
  target.folder = job.outputFolder;
  DecryptReport report;
  const Result result = container.Decrypt(target, &report);
  context.target.Post(LegacyDecodeEndCode(result), 0);
  if (!report.notWritten.empty()) context.target.PostReport(JN_NOT_CREATED, NotCreated(report));
}

}  // namespace

int EncryptJobProc(const EncryptJob& job, const JobContext& context) {
  const Result result =
      job.sealed ? EncryptSealed(context.operation, job.sources, job.outputPath, job.password,
                                 {job.compressionMode == CompressionMode::kZip, job.cost})
                 : EncryptFiles(context.operation, job.sources, job.outputPath, job.compressionMode, job.password);
  context.target.Post(EncryptEndCode(result), 0);
  return 1;
}

int DecryptJobProc(const DecryptJob& job, const JobContext& context,
                   const std::function<void()>& clearListSelection) {
  std::unique_ptr<Container> container;
  Result result = OpenContainer(context.operation, job.containerPath, job.password, &container);
  if (result.ok() && !container->traits().listable) {
    DecryptWhole(*container, job, context);
    return 1;
  }
  DecryptReport report;
  if (result.ok()) {
    DecryptTarget target;
    target.folder = job.outputFolder;
    target.selection = Selection::AllIfEmpty(job.selection);
    result = container->Decrypt(target, &report);
  }
  if (result.ok() && clearListSelection) clearListSelection();
  context.target.Post(DecryptEndCode(result), 0);
  if (!result.ok()) return 1;
  // Each list in a notification of its own, which the dialog shows as a message of its own.
  if (!report.renamed.empty()) {
    OutputReport renamed;
    renamed.renamed = std::move(report.renamed);
    context.target.PostReport(JN_RENAMED, std::move(renamed));
  }
  if (!report.notWritten.empty()) context.target.PostReport(JN_NOT_CREATED, NotCreated(report));
  return 1;
}

int DeletionJobProc(const DeletionJob& job, const JobContext& context) {
  DeletedCounts counts;
  Result result;
  if (!job.selection.empty()) {
    std::unique_ptr<Container> container;
    OpenOptions options;
    // Locked before it is read: the positions are those of the container that is rewritten.
    options.access = OpenOptions::Access::kChange;
    result = OpenContainer(context.operation, job.containerPath, job.password, &container, options);
    if (result.ok()) result = container->Delete(Selection::Only(job.selection), &counts);
  }
  context.target.Post(DeleteEndCode(result), result.ok() ? counts.removed : 0);
  return 1;
}

}  // namespace tvx::jobs
