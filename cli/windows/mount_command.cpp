// tvx mount on Windows: FUSE is a facility of Linux, so the command only says so.
#include "cli/commands.h"
#include "cli/exit_status.h"

namespace tvx::cli {

int RunMount(const Arguments&, Console& console) {
  PrintError(console, "mount is not available in tvx.exe: it needs FUSE, which Linux has and Windows has not; "
                      "tvx decrypt restores the files instead");
  return kExitFailure;
}

}  // namespace tvx::cli
