// A NotificationTarget for tests: keeps every notification in order, and the reports apart.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "jobs/job_notify.h"

namespace tvx::testing {

struct Notification {
  std::int32_t code;
  std::int64_t value;  // 0 for texts
  std::string text;    // empty for numbers
  bool operator==(const Notification&) const = default;
};

class RecordingTarget : public NotificationTarget {
 public:
  void Post(std::int32_t code, std::int64_t value) override {
    std::lock_guard lock(mutex_);
    log_.push_back({code, value, {}});
  }
  void PostText(std::int32_t code, std::string text) override {
    std::lock_guard lock(mutex_);
    log_.push_back({code, 0, std::move(text)});
  }
  // Kept in the log by its code alone (value 0, no text), and its report in reports().
  void PostReport(std::int32_t code, OutputReport report) override {
    std::lock_guard lock(mutex_);
    log_.push_back({code, 0, {}});
    reports_.emplace_back(code, std::move(report));
  }
  std::vector<Notification> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The codes alone, in order.
  std::vector<std::int32_t> codes() const {
    std::lock_guard lock(mutex_);
    std::vector<std::int32_t> out;
    for (const auto& n : log_) out.push_back(n.code);
    return out;
  }
  std::vector<std::pair<std::int32_t, OutputReport>> reports() const {
    std::lock_guard lock(mutex_);
    return reports_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<Notification> log_;
  std::vector<std::pair<std::int32_t, OutputReport>> reports_;
};

}  // namespace tvx::testing
