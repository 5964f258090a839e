// The notification target tvx hands to the engine: it draws a progress bar with the name of the
// current file on standard error (when that is a terminal and --quiet was not given) and keeps
// what the operation reported, for the command's closing message. The engine calls it on the
// thread that runs the operation, which in tvx is the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "engine/notification.h"

namespace tvx::cli {

class ProgressReporter final : public NotificationTarget {
 public:
  // `fileNames` (UTF-8) names the sources by position for JN_ENCRYPTING; other operations name
  // their files through JN_WRITING.
  ProgressReporter(std::FILE* out, bool draw, std::vector<std::string> fileNames = {});
  ~ProgressReporter() override;

  void Post(std::int32_t code, std::int64_t value) override;
  void PostText(std::int32_t code, std::string text) override;

  // Removes the bar, so that messages start on a clean line.
  void Finish();

  bool Saw(std::int32_t code) const { return seen_.count(code) != 0; }
  // Source positions announced with JN_ENCRYPTING.
  const std::set<std::int64_t>& encrypted() const { return encrypted_; }

 private:
  void Draw();

  std::FILE* out_;
  bool draw_;
  std::vector<std::string> fileNames_;
  std::string current_;  // UTF-8 name of the file being handled
  std::int64_t percent_ = 0;
  bool drawn_ = false;
  // A terminal that knows no escape sequences (TERM=dumb) has a line cleared by blanks.
  bool blankOut_ = false;
  std::size_t drawnWidth_ = 0;
  std::set<std::int32_t> seen_;
  std::set<std::int64_t> encrypted_;
};

}  // namespace tvx::cli
