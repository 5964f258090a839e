// What every container operation is handed besides its own arguments: the file system it works
// on, the token it polls for a cancel request and the target its progress goes to. Passing them
// in keeps the operations free of globals, so tests can run them on a fault-injecting file system
// with a token of their own.
#pragma once

#include "engine/cancel_flag.h"
#include "engine/notification.h"
#include "platform/file_system.h"

namespace tvx {

struct OperationContext {
  explicit OperationContext(platform::FileSystem& fileSystem = platform::RealFileSystem(),
                            NotificationTarget* progressTarget = nullptr, CancelToken cancelToken = {})
      : fs(fileSystem), cancel(cancelToken), target(progressTarget) {}

  platform::FileSystem& fs;
  CancelToken cancel;
  NotificationTarget* target;  // may be null: no progress is reported
};

}  // namespace tvx
