/*
 * Every job reuses the one target and context; Start runs each on a fresh thread.
 */
#include "jobs/job_runner.h"

namespace tvx::jobs {

JobRunner::JobRunner(QObject* receiver, platform::FileSystem& fs)
    : target_(receiver), context_(fs, CancelToken(g_cancelRequested), target_) {}

JobRunner::~JobRunner() {
  // Detach first, so a worker waiting on the dialog returns before join.
  target_.Detach();
  if (worker_.joinable()) worker_.join();
}

void JobRunner::Start(Job job) {
  if (worker_.joinable()) worker_.join();
  context_.operation.cancel.Clear();
  worker_ = std::thread([this, job = std::move(job)] { job(target_, context_); });
}

}  // namespace tvx::jobs
