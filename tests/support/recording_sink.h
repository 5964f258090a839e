// A ProgressSink for tests: keeps every event in order and can act on each as it arrives (to
// cancel from the first one, say). Thread-safe; the action runs on the operation's thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "engine/progress.h"

namespace tvx::testing {

enum ProgressKind { kFileStarted, kPercent, kWriting, kLegacyItem };

struct ProgressEvent {
  ProgressKind kind;
  std::int64_t value = 0;  // the source's position or the percentage; 0 otherwise
  std::string text;        // the path written, or the legacy entry's name; empty otherwise
  std::string path;        // the legacy entry's output path; empty otherwise
  bool operator==(const ProgressEvent&) const = default;
};

// Events as RecordingSink keeps them: a number, a text, or a legacy entry.
inline ProgressEvent N(ProgressKind kind, std::int64_t value = 0) { return {kind, value, {}, {}}; }
inline ProgressEvent T(ProgressKind kind, std::string text) { return {kind, 0, std::move(text), {}}; }
inline ProgressEvent Legacy(std::string name, std::string path) {
  return {kLegacyItem, 0, std::move(name), std::move(path)};
}
inline void PrintTo(const ProgressEvent& e, std::ostream* os) {
  static constexpr const char* kNames[] = {"FileStarted", "Percent", "Writing", "LegacyItem"};
  *os << "{" << kNames[e.kind] << ", " << e.value;
  if (!e.text.empty()) *os << ", \"" << e.text << "\"";
  if (!e.path.empty()) *os << ", \"" << e.path << "\"";
  *os << "}";
}

class RecordingSink : public ProgressSink {
 public:
  // Runs `action` with each event after it is kept.
  void OnEvent(std::function<void(const ProgressEvent&)> action) {
    std::lock_guard lock(mutex_);
    action_ = std::make_shared<std::function<void(const ProgressEvent&)>>(std::move(action));
  }

  void FileStarted(std::size_t position) override { Keep(N(kFileStarted, static_cast<std::int64_t>(position))); }
  void Percent(std::int32_t percent) override { Keep(N(kPercent, percent)); }
  void Writing(const std::string& path) override { Keep(T(kWriting, path)); }
  void WritingLegacyItem(const std::string& name, const std::string& path) override { Keep(Legacy(name, path)); }

  std::vector<ProgressEvent> log() const {
    std::lock_guard lock(mutex_);
    return log_;
  }
  // The kinds alone, in order.
  std::vector<ProgressKind> kinds() const {
    std::lock_guard lock(mutex_);
    std::vector<ProgressKind> out;
    for (const auto& e : log_) out.push_back(e.kind);
    return out;
  }

 private:
  void Keep(ProgressEvent event) {
    std::shared_ptr<std::function<void(const ProgressEvent&)>> action;  // the one set, state and all
    {
      std::lock_guard lock(mutex_);
      log_.push_back(event);
      action = action_;
    }
    if (action && *action) (*action)(event);
  }

  mutable std::mutex mutex_;
  std::vector<ProgressEvent> log_;
  std::shared_ptr<std::function<void(const ProgressEvent&)>> action_;
};

}  // namespace tvx::testing
