// Why an operation failed, in the dialog's words: the file concerned and the system's reason, in
// Chinese, for the second line of a note. Pure function; thread-safe.
#pragma once

#include <QString>

#include "engine/result.h"

namespace tvx::jobs {

// Empty for a success and a cancel, which need no reason.
QString FailureReason(const Result& result);

}  // namespace tvx::jobs
