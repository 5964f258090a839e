// The jobs' progress sink: each event of the operation becomes the notification the dialog has
// always received for it. Called on the job's thread; posts to a target that may be posted to
// from any thread.
#pragma once

#include "engine/progress.h"
#include "jobs/job_notify.h"

namespace tvx::jobs {

class ProgressNotifications final : public ProgressSink {
 public:
  explicit ProgressNotifications(NotificationTarget& target) : target_(target) {}

  void FileStarted(std::size_t position) override;   // JN_ENCRYPTING with the position
  void Percent(std::int32_t percent) override;       // JN_PROGRESS with the percentage
  void Writing(const std::string& path) override;    // JN_WRITING with the path
  // JN_LEGACY_WRITING with the name: the dialog shows it after its output folder.
  void WritingLegacyItem(const std::string& name, const std::string& path) override;

 private:
  NotificationTarget& target_;
};

}  // namespace tvx::jobs
