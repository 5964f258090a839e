#include "jobs/job_procs.h"

#include <string>
#include <vector>

#include "engine/container_operations.h"
#include "engine/classic/encrypt.h"
#include "engine/legacy/decoder.h"
#include "engine/sealed/encrypt.h"
#include "jobs/end_codes.h"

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

void DecodeOlderFormat(const DecryptJob& job, const OperationContext& context) {
  // The older format is always decoded whole, replacing what exists, without a question.
  OverwriteMode overwriteMode = OverwriteMode::kAll;
  std::vector<std::string> notCreated;
  const Result result = DecodeLegacyContainer(context, job.containerPath, job.outputFolder, job.password,
                                              overwriteMode, nullptr, &notCreated);
  context.target->Post(LegacyDecodeEndCode(result), 0);
  PostLines(*context.target, JN_NOT_CREATED, notCreated, [](const std::string& path) { return path; });
}

}  // namespace

int EncryptJobProc(const EncryptJob& job, const OperationContext& context) {
  const Result result =
      job.sealed ? EncryptSealed(context, job.sources, job.outputPath, job.password,
                                 {job.compressionMode == CompressionMode::kZip, job.cost})
                 : EncryptFiles(context, job.sources, job.outputPath, job.compressionMode, job.password);
  context.target->Post(EncryptEndCode(result), 0);
  return 1;
}

int DecryptJobProc(const DecryptJob& job, const OperationContext& context,
                   const std::function<void()>& clearListSelection) {
  DecryptReport report;
  const Result result =
      DecryptContainer(context, job.containerPath, job.outputFolder, job.password, job.selection, &report);
  if (result.kind() == ResultKind::kOlderFormat) {
    DecodeOlderFormat(job, context);
    return 1;
  }
  if (result.ok() && clearListSelection) clearListSelection();
  context.target->Post(DecryptEndCode(result), 0);
  if (!result.ok()) return 1;
  using Renamed = DecryptReport::Renamed;
  using NotWritten = DecryptReport::NotWritten;
  PostLines(*context.target, JN_RENAMED, report.renamed,
            [](const Renamed& renamed) { return renamed.storedName + '\t' + renamed.path; });
  PostLines(*context.target, JN_NOT_CREATED, report.notWritten, [](const NotWritten& entry) { return entry.path; });
  return 1;
}

int DeletionJobProc(const DeletionJob& job, const OperationContext& context) {
  DeletedCounts counts;
  const Result result = DeleteEntries(context, job.containerPath, job.password, job.selection, &counts);
  context.target->Post(DeleteEndCode(result), result.ok() ? counts.removed : 0);
  return 1;
}

}  // namespace tvx::jobs
