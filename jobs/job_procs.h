// The worker jobs: each runs one container operation on its private copies, then reports
// the end to its notification target, made from the operation's result (jobs/end_codes.h). They
// run on a worker thread and touch nothing shared but the target, the cancel token and, for the
// decrypt job, one request to the dialog.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/output/overwrite.h"
#include "jobs/job_context.h"
#include "jobs/job_inputs.h"

namespace tvx::jobs {

// Each job reports through context.target, its operation's progress included. Each returns 1.

// Encrypts; posts the operation's progress, then JN_SUCCEEDED, JN_FAILED (with the reason as its
// text) or JN_CANCELLED.
int EncryptJobProc(const EncryptJob& job, const JobContext& context);

// Opens the container once and decrypts the selection, or, for a container decrypted whole (the
// legacy 2.x format), all of it. Existing files in the way are put to `askOverwrite` (null:
// replaced without asking); entries answered no are left out. A container whose chosen entries
// are partly damaged still gives out its whole ones. On success posts JN_RENAMED for entries written under other names and JN_NOT_CREATED for entries that could
// not be written (damaged ones too), calls `clearListSelection` (which must have taken effect when
// it returns), and then posts JN_DECRYPTED. Otherwise posts JN_NOT_CONTAINER, JN_WRONG_PASSWORD or
// JN_CANCELLED. A container decrypted whole ends with JN_NOT_CREATED when files were left unwritten,
// then JN_SUCCEEDED, JN_FAILED, JN_WRONG_PASSWORD or JN_CANCELLED. The end code of a failure
// carries the reason (jobs/failure_reason.h) as its narrow text.
int DecryptJobProc(const DecryptJob& job, const JobContext& context,
                   const std::function<void()>& clearListSelection, const OverwriteQuestion& askOverwrite = nullptr);

// Restores entry `job.entry` alone into `job.folder` and posts JN_OPENED with the file's path as
// its text: only once the file is whole and has its name (a sealed entry's every chunk
// authenticated first), so the path is never one of partial or unchecked plaintext. Otherwise
// posts JN_OPEN_FAILED (a folder entry, an entry not written, a container that cannot be read),
// JN_WRONG_PASSWORD or JN_CANCELLED.
int OpenJobProc(const OpenJob& job, const JobContext& context);

// Appends the sources to the container (see Container::Add), opened for a change; posts the
// progress, then JN_ADDED with the number of entries added, JN_ADD_FAILED, JN_WRONG_PASSWORD or
// JN_CANCELLED.
int AddJobProc(const AddJob& job, const JobContext& context);

// Deletes entries; posts JN_DELETED with the number removed, JN_DELETE_FAILED,
// JN_WRONG_PASSWORD or JN_CANCELLED.
int DeletionJobProc(const DeletionJob& job, const JobContext& context);

}  // namespace tvx::jobs
