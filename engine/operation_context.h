// What every container operation is handed besides its own arguments: the file system it works
// on, the token it polls for a cancel request and the sink its progress goes to. Passing them
// in keeps the operations free of globals, so tests can run them on a fault-injecting file system
// with a token of their own. Only the programs' entry points bind the real ones.
#pragma once

#include "engine/cancel_flag.h"
#include "engine/progress.h"
#include "platform/file_system.h"

namespace tvx {

struct OperationContext {
  OperationContext(platform::FileSystem& fileSystem, CancelToken cancelToken, ProgressSink& progressSink = NoProgress())
      : fs(fileSystem), cancel(cancelToken), progress(progressSink) {}

  platform::FileSystem& fs;
  CancelToken cancel;
  ProgressSink& progress;
};

}  // namespace tvx
