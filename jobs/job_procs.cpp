#include "jobs/job_procs.h"

#include <string>
#include <vector>

#include "engine/classic/decrypt.h"
#include "engine/classic/delete.h"
#include "engine/classic/encrypt.h"
#include "engine/legacy/decoder.h"
#include "engine/sealed/encrypt.h"
#include "jobs/end_codes.h"

namespace tvx::jobs {
namespace {

void DecodeOlderFormat(const DecryptJob& job, const JobContext& context) {
  // The older format is always decoded whole, replacing what exists, without a question.
  OverwriteMode overwriteMode = OverwriteMode::kAll;
  OutputReport report;
  const Result result = DecodeLegacyContainer(context.operation, job.containerPath, job.outputFolder, job.password,
                                              overwriteMode, nullptr, &report.notCreated);
  context.target.Post(LegacyDecodeEndCode(result), 0);
  if (!report.notCreated.empty()) context.target.PostReport(JN_NOT_CREATED, std::move(report));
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
  DecryptReport report;
  const Result result =
      DecryptContainer(context.operation, job.containerPath, job.outputFolder, job.password, job.selection, &report);
  if (result.kind() == ResultKind::kOlderFormat) {
    DecodeOlderFormat(job, context);
    return 1;
  }
  if (result.ok() && clearListSelection) clearListSelection();
  context.target.Post(DecryptEndCode(result), 0);
  if (!result.ok()) return 1;
  // Each list in a notification of its own, which the dialog shows as a message of its own.
  OutputReport outputs;
  outputs.renamed = std::move(report.renamed);
  for (const DecryptReport::NotWritten& entry : report.notWritten) outputs.notCreated.push_back(entry.path);
  if (!outputs.renamed.empty()) context.target.PostReport(JN_RENAMED, outputs);
  if (!outputs.notCreated.empty()) context.target.PostReport(JN_NOT_CREATED, std::move(outputs));
  return 1;
}

int DeletionJobProc(const DeletionJob& job, const JobContext& context) {
  DeletedCounts counts;
  const Result result = DeleteEntries(context.operation, job.containerPath, job.password, job.selection, &counts);
  context.target.Post(DeleteEndCode(result), result.ok() ? counts.removed : 0);
  return 1;
}

}  // namespace tvx::jobs
