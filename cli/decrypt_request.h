// One decryption as tvx decrypt has prepared it: the opened container, the folder and what its
// progress goes to. Containers that can be listed go to the engine's selective decryption;
// those decrypted whole (the 2.x format) to DecryptWhole.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/arguments.h"
#include "cli/console.h"
#include "cli/container_access.h"
#include "cli/progress_reporter.h"

namespace tvx::cli {

struct DecryptRequest {
  const Arguments* arguments = nullptr;
  CommandContainer container;
  ContainerName folder;                 // an existing folder
  std::vector<std::int32_t> selection;  // as given; empty means every file
  ProgressReporter* reporter = nullptr;  // the bar the container's operations draw
};

// Runs the request's decryption into its folder, cancelled by Ctrl-C, and clears the progress bar.
// `target` names the folder already.
Result RunDecryption(DecryptRequest& request, DecryptTarget target, DecryptReport* report);

// tvx decrypt --stdout: one file's content to standard output; returns the exit status.
int DecryptToStandardOutput(const Arguments& arguments, Console& console);

// Decrypts a container that is only ever decrypted whole; returns the exit status.
int DecryptWhole(DecryptRequest& request, Console& console);

}  // namespace tvx::cli
