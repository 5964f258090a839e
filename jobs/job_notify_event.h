// Delivery of job notifications to the dialog: each notification becomes a JobNotifyEvent
// (event type 0x1558) posted to the receiving object, so it is handled on that object's thread in
// the order it was posted. Texts and reports travel by value inside the event. Post may be called
// from any thread; Detach from the receiver's thread.
#pragma once

#include <QEvent>
#include <QObject>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include "jobs/job_notify.h"

namespace tvx::jobs {

inline constexpr QEvent::Type kJobNotifyEventType = static_cast<QEvent::Type>(0x1558);

class JobNotifyEvent : public QEvent {
 public:
  JobNotifyEvent(std::int32_t code, std::int64_t value, std::string text)
      : QEvent(kJobNotifyEventType), code_(code), value_(value), text_(std::move(text)) {}
  JobNotifyEvent(std::int32_t code, OutputReport report)
      : QEvent(kJobNotifyEventType), code_(code), value_(0), report_(std::move(report)) {}

  std::int32_t code() const { return code_; }
  std::int64_t value() const { return value_; }
  // The narrow text of a text notification (empty for numbers).
  const std::string& text() const { return text_; }
  // The report of a report notification (empty for the others).
  const OutputReport& report() const { return report_; }

 private:
  std::int32_t code_;
  std::int64_t value_;
  std::string text_;
  OutputReport report_;
};

class EventNotificationTarget : public NotificationTarget {
 public:
  explicit EventNotificationTarget(QObject* receiver);
  ~EventNotificationTarget() override;

  void Post(std::int32_t code, std::int64_t value) override;
  void PostText(std::int32_t code, std::string text) override;
  void PostReport(std::int32_t code, OutputReport report) override;

  // Runs `request` on the receiver's thread and returns once it has run: true. Returns false at
  // once, without running it, when the target is or becomes detached meanwhile.
  bool RunOnReceiverThread(std::function<void()> request);

  // From now on notifications are dropped and waiting requests give up; call it before the
  // receiver goes away.
  void Detach();

 private:
  struct Shared;
  std::shared_ptr<Shared> shared_;
};

}  // namespace tvx::jobs
