#include "jobs/job_runner.h"

#include "engine/cancel_flag.h"

namespace tvx::jobs {

JobRunner::JobRunner(QObject* receiver) : target_(receiver) {}

JobRunner::~JobRunner() {
  target_.Detach();
  if (worker_.joinable()) worker_.join();
}

void JobRunner::Start(std::function<void(EventNotificationTarget&)> job) {
  if (worker_.joinable()) worker_.join();
  g_cancelRequested = 0;
  worker_ = std::thread([this, job = std::move(job)] { job(target_); });
}

}  // namespace tvx::jobs
