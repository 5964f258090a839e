#include "jobs/job_notify_event.h"

#include <QCoreApplication>
#include <QMetaObject>

namespace tvx::jobs {

struct EventNotificationTarget::Shared {
  std::mutex mutex;
  std::condition_variable changed;
  QObject* receiver = nullptr;  // null once detached
};

EventNotificationTarget::EventNotificationTarget(QObject* receiver)
    : shared_(std::make_shared<Shared>()) {
  shared_->receiver = receiver;
}

EventNotificationTarget::~EventNotificationTarget() { Detach(); }

void EventNotificationTarget::Post(std::int32_t code, std::int64_t value) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->receiver) {
    QCoreApplication::postEvent(shared_->receiver, new JobNotifyEvent(code, value, {}));
  }
}

void EventNotificationTarget::PostText(std::int32_t code, std::string text) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->receiver) {
    QCoreApplication::postEvent(shared_->receiver, new JobNotifyEvent(code, 0, std::move(text)));
  }
}

void EventNotificationTarget::PostReport(std::int32_t code, OutputReport report) {
  std::lock_guard lock(shared_->mutex);
  if (shared_->receiver) {
    QCoreApplication::postEvent(shared_->receiver, new JobNotifyEvent(code, std::move(report)));
  }
}

bool EventNotificationTarget::RunOnReceiverThread(std::function<void()> request) {
  std::unique_lock lock(shared_->mutex);
  if (!shared_->receiver) return false;
  // A queued call and a wait rather than a blocking queued call: Detach, on the receiver's
  // thread, can then release a worker that would otherwise wait for it forever.
  // Detach runs on the receiver's thread too, so it never overlaps the request.
  auto done = std::make_shared<bool>(false);
  QMetaObject::invokeMethod(
      shared_->receiver,
      [shared = shared_, request = std::move(request), done] {
        {
          std::lock_guard inner(shared->mutex);
          if (!shared->receiver) return;
        }
        request();
        std::lock_guard inner(shared->mutex);
        *done = true;
        shared->changed.notify_all();
      },
      Qt::QueuedConnection);
  shared_->changed.wait(lock, [&] { return *done || !shared_->receiver; });
  return *done;
}

void EventNotificationTarget::Detach() {
  std::lock_guard lock(shared_->mutex);
  shared_->receiver = nullptr;
  shared_->changed.notify_all();
}

}  // namespace tvx::jobs
