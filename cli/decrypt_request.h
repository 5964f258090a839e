// One decryption as tvx decrypt has prepared it: checked container, folder and password. The
// current format goes to DecryptContainer; containers of the older 2.x format go to
// DecryptOlderFormat.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/container_access.h"

namespace tvx::cli {

struct DecryptRequest {
  const Arguments* arguments = nullptr;
  CommandContainer container;
  ContainerName folder;                 // an existing folder
  std::vector<std::int32_t> selection;  // as given; empty means every file
};

// tvx decrypt --stdout: one file's content to standard output; returns the exit status.
int DecryptToStandardOutput(const Arguments& arguments, Console& console);

// Decrypts a container of the older 2.x format; returns the exit status.
int DecryptOlderFormat(const DecryptRequest& request, Console& console);

}  // namespace tvx::cli
