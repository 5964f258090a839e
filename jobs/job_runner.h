// Runs one worker job at a time on its own thread, with a notification target that delivers to
// the dialog. User-interface thread only; the job itself runs on the worker thread.
#pragma once

#include <QObject>
#include <functional>
#include <thread>

#include "jobs/job_notify_event.h"

namespace tvx::jobs {

class JobRunner {
 public:
  explicit JobRunner(QObject* receiver);
  // Stops delivering notifications, then waits for a job that is still running.
  ~JobRunner();
  JobRunner(const JobRunner&) = delete;
  JobRunner& operator=(const JobRunner&) = delete;

  // Clears g_cancelRequested and starts `job` on a new thread with the dialog's target. The
  // caller starts a job only when the previous one has posted its end, so waiting for that
  // thread here is short.
  void Start(std::function<void(EventNotificationTarget&)> job);

  EventNotificationTarget& target() { return target_; }

 private:
  EventNotificationTarget target_;
  std::thread worker_;
};

}  // namespace tvx::jobs
