// The end notification each job posts, made from its operation's result: the one place where
// result kinds become the codes the dialog reacts to. Pure functions; thread-safe.
#pragma once

#include "jobs/job_notify.h"
#include "engine/result.h"

namespace tvx::jobs {

// JN_SUCCEEDED, JN_CANCELLED, or JN_FAILED for every other failure.
JobNotify EncryptEndCode(const Result& result);
// A decrypt of a classic or sealed container: JN_DECRYPTED, JN_WRONG_PASSWORD, JN_CANCELLED, or
// JN_NOT_CONTAINER for every other failure (an unwritable output file as well).
JobNotify DecryptEndCode(const Result& result);
// A legacy decode: JN_SUCCEEDED, JN_WRONG_PASSWORD, JN_CANCELLED or JN_FAILED.
JobNotify LegacyDecodeEndCode(const Result& result);
// A delete: JN_DELETED, JN_WRONG_PASSWORD, JN_CANCELLED or JN_DELETE_FAILED.
JobNotify DeleteEndCode(const Result& result);
// Opening one entry: JN_OPENED, JN_WRONG_PASSWORD, JN_CANCELLED or JN_OPEN_FAILED.
JobNotify OpenEndCode(const Result& result);
// An add: JN_ADDED, JN_WRONG_PASSWORD, JN_CANCELLED or JN_ADD_FAILED.
JobNotify AddEndCode(const Result& result);

}  // namespace tvx::jobs
