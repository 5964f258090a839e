// The three worker jobs: each runs one container operation on its private copies and reports
// only through its notification target. They run on a worker thread and touch nothing shared
// but the target, g_cancelRequested and, for the decrypt job, one request to the dialog.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/notification.h"
#include "jobs/job_inputs.h"

namespace tvx::jobs {

// Posted by the decrypt job after an older-format container was decoded with files left
// unwritten: the text holds their paths (narrow), one per line. Follows the job's end code.
inline constexpr std::int32_t JN_NOT_CREATED = -19;

// Encrypts; the operation itself posts the outcome (JN_SUCCEEDED, JN_FAILED or JN_CANCELLED).
// Returns 1.
int EncryptJobProc(const EncryptJob& job, NotificationTarget& target);

// Decrypts a current-format container, or decodes an older-format one whole (replacing existing
// files). Posts JN_NOT_CONTAINER for a failure, JN_WRONG_PASSWORD for a wrong password, and on
// success calls `clearListSelection` (which must have taken effect when it returns) and then
// posts JN_DECRYPTED. The legacy decoder posts its own outcome. Returns 1.
int DecryptJobProc(const DecryptJob& job, NotificationTarget& target,
                   const std::function<void()>& clearListSelection);

// Deletes entries; the operation posts JN_DELETED, JN_DELETE_FAILED or JN_WRONG_PASSWORD.
// Returns 1.
int DeletionJobProc(const DeletionJob& job, NotificationTarget& target);

}  // namespace tvx::jobs
