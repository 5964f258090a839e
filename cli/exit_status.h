// The exit statuses of tvx, which scripts rely on.
#pragma once

namespace tvx::cli {

enum ExitStatus : int {
  kExitSuccess = 0,
  kExitFailure = 1,        // the operation failed (unreadable file, damaged container, full disk...)
  kExitUsage = 2,          // the command line or the password is not acceptable
  kExitWrongPassword = 3,  // the container does not open with the password given
};

}  // namespace tvx::cli
