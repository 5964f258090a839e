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

using NotWritten = DecryptReport::NotWritten;

// A container decrypted whole (the 2.x format): every file, replacing what exists, without a
// question; it ends with the codes of its own.
void DecryptWhole(Container& container, const DecryptJob& job, const OperationContext& context) {
  DecryptTarget target;
  target.folder = job.outputFolder;
  DecryptReport report;
  const Result result = container.Decrypt(target, &report);
  context.target->Post(LegacyDecodeEndCode(result), 0);
  PostLines(*context.target, JN_NOT_CREATED, report.notWritten, [](const NotWritten& entry) { return entry.path; });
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
  std::unique_ptr<Container> container;
  Result result = OpenContainer(context, job.containerPath, job.password, &container);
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
  context.target->Post(DecryptEndCode(result), 0);
  if (!result.ok()) return 1;
  using Renamed = DecryptReport::Renamed;
  PostLines(*context.target, JN_RENAMED, report.renamed,
            [](const Renamed& renamed) { return renamed.storedName + '\t' + renamed.path; });
  PostLines(*context.target, JN_NOT_CREATED, report.notWritten, [](const NotWritten& entry) { return entry.path; });
  return 1;
}

int DeletionJobProc(const DeletionJob& job, const OperationContext& context) {
  DeletedCounts counts;
  Result result;
  if (!job.selection.empty()) {
    std::unique_ptr<Container> container;
    OpenOptions options;
    // Locked before it is read: the positions are those of the container that is rewritten.
    options.access = OpenOptions::Access::kChange;
    result = OpenContainer(context, job.containerPath, job.password, &container, options);
    if (result.ok()) result = container->Delete(Selection::Only(job.selection), &counts);
  }
  context.target->Post(DeleteEndCode(result), result.ok() ? counts.removed : 0);
  return 1;
}

}  // namespace tvx::jobs
