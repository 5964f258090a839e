// Runs one worker job at a time on its own thread, with a notification target that delivers to
// the dialog. User-interface thread only; the job itself runs on the worker thread.
#pragma once

#include <QObject>
#include <functional>
#include <thread>

#include "jobs/job_context.h"
#include "jobs/job_notify_event.h"

namespace tvx::jobs {

class JobRunner {
 public:
  // Jobs run on `fs` and poll the process-wide cancel request, g_cancelRequested, which the
  // dialog's Close button sets.
  JobRunner(QObject* receiver, platform::FileSystem& fs);
  // Stops delivering notifications, then waits for a job that is still running.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // The job gets the dialog's target and a context over it: the target, and the operation's
  // context with the file system, the cancel token and progress that reaches that target.
  using Job = std::function<void(EventNotificationTarget& target, const JobContext& context)>;

  // Clears the cancel request and starts `job` on a new thread. The caller starts a job only
  // when the previous one has posted its end, so waiting for that thread here is short.
  void Start(Job job);

  EventNotificationTarget& target() { return target_; }
  // The jobs' file system and cancel token without progress, for the short operations the dialog
  // runs on its own thread.
  OperationContext QuietContext() const { return OperationContext(context_.operation.fs, context_.operation.cancel); }

 private:
  EventNotificationTarget target_;
  JobContext context_;
  std::thread worker_;
};

}  // namespace tvx::jobs
