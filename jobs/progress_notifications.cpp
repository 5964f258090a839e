/*
 * Turns each progress event into one post to the target, tagged with the notification for its
 * kind: positions and percentages as numbers, paths and names as text.
 */
#include "jobs/progress_notifications.h"

namespace tvx::jobs {

void ProgressNotifications::FileStarted(std::size_t position) {
  target_.Post(JN_ENCRYPTING, static_cast<std::int64_t>(position));
}

void ProgressNotifications::Percent(std::int32_t percent) { target_.Post(JN_PROGRESS, percent); }

void ProgressNotifications::Writing(const std::string& path) { target_.PostText(JN_WRITING, path); }

// Only the name is posted; the path is ignored.
void ProgressNotifications::WritingLegacyItem(const std::string& name, const std::string&) {
  target_.PostText(JN_LEGACY_WRITING, name);
}

}  // namespace tvx::jobs
