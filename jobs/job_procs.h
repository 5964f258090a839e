// The three worker jobs: each runs one container operation on its private copies, then reports
// the end to its notification target, made from the operation's result (jobs/end_codes.h). They
// run on a worker thread and touch nothing shared but the target, the cancel token and, for the
// decrypt job, one request to the dialog.
#pragma once

#include <cstdint>
#include <functional>

#include "jobs/job_context.h"
#include "jobs/job_inputs.h"

namespace tvx::jobs {

// Each job reports through context.target, its operation's progress included. Each returns 1.

// Encrypts; posts the operation's progress, then JN_SUCCEEDED, JN_FAILED or JN_CANCELLED.
int EncryptJobProc(const EncryptJob& job, const JobContext& context);

// Opens the container once and decrypts the selection, or, for a container decrypted whole (the
// legacy 2.x format), all of it (replacing existing files). Posts JN_NOT_CONTAINER for a failure,
// JN_WRONG_PASSWORD for a wrong password, JN_CANCELLED after a cancel, and on success calls
// `clearListSelection` (which must have taken effect when it returns) and then posts
// JN_DECRYPTED, followed by JN_RENAMED for entries written under other names and JN_NOT_CREATED
// for entries that could not be written. A container decrypted whole ends with JN_SUCCEEDED,
// JN_FAILED, JN_WRONG_PASSWORD or JN_CANCELLED, followed by JN_NOT_CREATED when files were left
// unwritten.
int DecryptJobProc(const DecryptJob& job, const JobContext& context,
                   const std::function<void()>& clearListSelection);

// Deletes entries; posts JN_DELETED with the number removed, JN_DELETE_FAILED,
// JN_WRONG_PASSWORD or JN_CANCELLED.
int DeletionJobProc(const DeletionJob& job, const JobContext& context);

}  // namespace tvx::jobs
