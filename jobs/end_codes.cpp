/*
 * Maps an operation's result to a job's end notification through one shared switch: each job
 * supplies its own ok, wrong-password and failure codes, and a cancel always maps to JN_CANCELLED.
 */
#include "jobs/end_codes.h"

namespace tvx::jobs {
namespace {

// The codes for ok, a wrong password and any other failure; a cancel is JN_CANCELLED for all.
JobNotify EndCode(const Result& result, JobNotify ok, JobNotify wrongPassword, JobNotify failed) {
  switch (result.kind()) {
    case ResultKind::kOk: return ok;
    case ResultKind::kCancelled: return JN_CANCELLED;
    case ResultKind::kWrongPassword: return wrongPassword;
    // Every kind not listed above takes the job's failure code.
    default: return failed;
  }
}

}  // namespace

// Encrypt has no wrong-password code, so that kind reports JN_FAILED like any other failure.
JobNotify EncryptEndCode(const Result& result) { return EndCode(result, JN_SUCCEEDED, JN_FAILED, JN_FAILED); }

JobNotify DecryptEndCode(const Result& result) {
  return EndCode(result, JN_DECRYPTED, JN_WRONG_PASSWORD, JN_NOT_CONTAINER);
}

JobNotify LegacyDecodeEndCode(const Result& result) {
  return EndCode(result, JN_SUCCEEDED, JN_WRONG_PASSWORD, JN_FAILED);
}

JobNotify DeleteEndCode(const Result& result) { return EndCode(result, JN_DELETED, JN_WRONG_PASSWORD, JN_DELETE_FAILED); }

JobNotify OpenEndCode(const Result& result) { return EndCode(result, JN_OPENED, JN_WRONG_PASSWORD, JN_OPEN_FAILED); }

JobNotify AddEndCode(const Result& result) { return EndCode(result, JN_ADDED, JN_WRONG_PASSWORD, JN_ADD_FAILED); }

}  // namespace tvx::jobs
