#include "cli/progress_reporter.h"

#include <algorithm>

#include "cli/terminal.h"
#include "cli/text.h"
#include "platform/path.h"

namespace tvx::cli {
namespace {

constexpr std::size_t kBarCells = 30;
// "[" bar "] 100%  " around the bar.
constexpr std::size_t kBarFrame = 9;

}  // namespace

ProgressReporter::ProgressReporter(std::FILE* out, bool draw, std::vector<std::string> fileNames)
    : out_(out), draw_(draw), fileNames_(std::move(fileNames)) {}

ProgressReporter::~ProgressReporter() { Finish(); }

void ProgressReporter::FileStarted(std::size_t position) {
  encrypted_.insert(position);
  if (position < fileNames_.size()) current_ = fileNames_[position];
  Draw();
}

void ProgressReporter::Percent(std::int32_t percent) {
  percent_ = std::clamp<std::int32_t>(percent, 0, 100);
  Draw();
}

void ProgressReporter::Writing(const std::string& path) {
  current_ = DisplayText(platform::LastComponent(path));
  Draw();
}

void ProgressReporter::WritingLegacyItem(const std::string&, const std::string& path) { Writing(path); }

void ProgressReporter::Draw() {
  if (!draw_) return;
  const std::size_t filled = static_cast<std::size_t>(percent_) * kBarCells / 100;
  const std::size_t columns = StandardErrorColumns();
  // One column stays free so that the cursor never wraps to the next line.
  const std::size_t room = columns > kBarCells + kBarFrame + 1 ? columns - kBarCells - kBarFrame - 1 : 0;
  std::fprintf(out_, "\r[%s%s] %3d%%  %s\x1b[K", std::string(filled, '#').c_str(),
               std::string(kBarCells - filled, '-').c_str(), static_cast<int>(percent_),
               FitToWidth(current_, room).c_str());
  std::fflush(out_);
  drawn_ = true;
}

void ProgressReporter::Finish() {
  if (!drawn_) return;
  std::fputs("\r\x1b[K", out_);
  std::fflush(out_);
  drawn_ = false;
}

}  // namespace tvx::cli
