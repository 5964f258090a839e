#include "jobs/job_procs.h"

#include <string>

#include "engine/decrypt_container.h"
#include "engine/delete_entries.h"
#include "engine/encrypt_files.h"
#include "engine/legacy_decoder.h"

namespace tvx::jobs {

int EncryptJobProc(const EncryptJob& job, NotificationTarget& target) {
  // The outcome has been posted already; the failure text is for the command line only.
  EncryptFiles(job.sources, job.outputPath, job.compressionMode, job.password, &target, nullptr);
  return 1;
}

int DecryptJobProc(const DecryptJob& job, NotificationTarget& target,
                   const std::function<void()>& clearListSelection) {
  const std::int32_t result =
      DecryptContainer(job.containerPath, job.outputFolder, job.password, job.selection, &target);
  if (result == -3) {
    target.Post(JN_WRONG_PASSWORD, 0);
  } else if (result == -2) {
    // The older format is always decoded whole, replacing what exists, without a question.
    int overwriteMode = kOverwriteAll;
    const LegacyDecodeResult legacy = DecodeLegacyContainer(
        job.containerPath, job.outputFolder, job.password, overwriteMode, nullptr, &target);
    if (!legacy.notCreated.empty()) {
      std::string lines;
      for (const std::string& path : legacy.notCreated) {
        if (!lines.empty()) lines += '\n';
        lines += path;
      }
      target.PostText(JN_NOT_CREATED, std::move(lines));
    }
  } else if (result < 0) {
    // Every other failure, an unwritable output file as well, names the container as unreadable.
    target.Post(JN_NOT_CONTAINER, 0);
  } else {
    if (clearListSelection) clearListSelection();
    target.Post(JN_DECRYPTED, 0);
  }
  return 1;
}

int DeletionJobProc(const DeletionJob& job, NotificationTarget& target) {
  DeleteEntries(job.containerPath, job.password, job.selection, &target);
  return 1;
}

}  // namespace tvx::jobs
