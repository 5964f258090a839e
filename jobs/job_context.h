// What a job runs with: the target its notifications go to, and the context its operation is
// handed (file system, cancel token, and a progress sink that reaches the same target as the
// dialog's notifications). Not copied: the context refers to the sink inside it.
#pragma once

#include "engine/operation_context.h"
#include "jobs/job_notify.h"
#include "jobs/progress_notifications.h"

namespace tvx::jobs {

struct JobContext {
  JobContext(platform::FileSystem& fs, CancelToken cancel, NotificationTarget& notificationTarget)
      : target(notificationTarget), progress(notificationTarget), operation(fs, cancel, progress) {}
  JobContext(const JobContext&) = delete;
  JobContext& operator=(const JobContext&) = delete;

  NotificationTarget& target;
  ProgressNotifications progress;
  OperationContext operation;
};

}  // namespace tvx::jobs
