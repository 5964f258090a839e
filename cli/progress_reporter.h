// The progress sink tvx hands to the engine: it draws a progress bar with the name of the
// current file on standard error (when that is a terminal and --quiet was not given) and keeps
// what the operation reported, for the command's closing message. The engine calls it on the
// thread that runs the operation, which in tvx is the main thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "engine/progress.h"

namespace tvx::cli {

class ProgressReporter final : public ProgressSink {
 public:
  // `fileNames` (UTF-8) names the sources by position for FileStarted; other operations name
  // their files as they write them.
  ProgressReporter(std::FILE* out, bool draw, std::vector<std::string> fileNames = {});
  ~ProgressReporter() override;
  // Names the sources when they are known only after the reporter is in use.
  void SetNames(std::vector<std::string> fileNames) { fileNames_ = std::move(fileNames); }

  void FileStarted(std::size_t position) override;
  void Percent(std::int32_t percent) override;
  void Writing(const std::string& path) override;
  void WritingLegacyItem(const std::string& name, const std::string& path) override;

  // Removes the bar, so that messages start on a clean line.
  void Finish();

  // Whether the encryption of the source at `position` started.
  bool Started(std::size_t position) const { return position < started_.size() && started_[position]; }

 private:
  void Draw();

  std::FILE* out_;
  bool draw_;
  std::vector<std::string> fileNames_;
  std::string current_;  // UTF-8 name of the file being handled
  std::int32_t percent_ = 0;
  bool drawn_ = false;
  // A terminal that knows no escape sequences (TERM=dumb) has a line cleared by blanks.
  bool blankOut_ = false;
  std::size_t drawnWidth_ = 0;
  std::vector<bool> started_;  // by source position: one bit each, for any number of files
};

}  // namespace tvx::cli
