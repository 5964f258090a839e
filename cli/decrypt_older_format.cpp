// Containers of the older 2.x format are recognised, and not decrypted yet.
#include "cli/decrypt_request.h"
#include "cli/exit_status.h"

namespace tvx::cli {

int DecryptOlderFormat(const DecryptRequest& request, Console& console) {
  PrintError(console, OlderFormatMessage(request.container, "decrypted"));
  return kExitFailure;
}

}  // namespace tvx::cli
