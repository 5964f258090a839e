#include "jobs/job_procs.h"

#include <string>
#include <vector>

#include "engine/decrypt_container.h"
#include "engine/delete_entries.h"
#include "engine/encrypt_files.h"
#include "engine/legacy_decoder.h"
#include "jobs/end_codes.h"

namespace tvx::jobs {
namespace {

void DecodeOlderFormat(const DecryptJob& job, const OperationContext& context) {
  // The older format is always decoded whole, replacing what exists, without a question.
  OverwriteMode overwriteMode = OverwriteMode::kAll;
  std::vector<std::string> notCreated;
  const Result result = DecodeLegacyContainer(context, job.containerPath, job.outputFolder, job.password,
                                              overwriteMode, nullptr, &notCreated);
  context.target->Post(LegacyDecodeEndCode(result), 0);
  if (notCreated.empty()) return;
  std::string lines;
  for (const std::string& path : notCreated) {
    if (!lines.empty()) lines += '\n';
    lines += path;
  }
  context.target->PostText(JN_NOT_CREATED, std::move(lines));
}

}  // namespace

int EncryptJobProc(const EncryptJob& job, const OperationContext& context) {
  const Result result = EncryptFiles(context, job.sources, job.outputPath, job.compressionMode, job.password);
  context.target->Post(EncryptEndCode(result), 0);
  return 1;
}

int DecryptJobProc(const DecryptJob& job, const OperationContext& context,
                   const std::function<void()>& clearListSelection) {
  const Result result =
      DecryptContainer(context, job.containerPath, job.outputFolder, job.password, job.selection, nullptr);
  if (result.kind() == ResultKind::kOlderFormat) {
    DecodeOlderFormat(job, context);
    return 1;
  }
  if (result.ok() && clearListSelection) clearListSelection();
  context.target->Post(DecryptEndCode(result), 0);
  return 1;
}

int DeletionJobProc(const DeletionJob& job, const OperationContext& context) {
  DeletedCounts counts;
  const Result result = DeleteEntries(context, job.containerPath, job.password, job.selection, &counts);
  context.target->Post(DeleteEndCode(result), result.ok() ? counts.removed : 0);
  return 1;
}

}  // namespace tvx::jobs
