// The progress bar tvx draws on standard error when it is a terminal.
#include "cli/progress_reporter.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "cli/terminal.h"
#include "cli/text.h"
#include "platform/path.h"

namespace tvx::cli {
namespace {

// Cells of the bar; percent_ of them are filled, rounded down, so 50% fills 15 cells and 33% fills
// 9 (33 * 30 / 100 = 9.9).
constexpr std::size_t kBarCells = 30;
// "[" bar "] 100%  " around the bar.
constexpr std::size_t kBarFrame = 9;

}  // namespace

ProgressReporter::ProgressReporter(std::FILE* out, bool draw, std::vector<std::string> fileNames)
    : out_(out), draw_(draw), fileNames_(std::move(fileNames)) {
  const char* term = std::getenv("TERM");
  // Only a TERM of exactly "dumb" switches to clearing with blanks; an unset TERM still gets
  // escape sequences.
  blankOut_ = term && std::strcmp(term, "dumb") == 0;
}

// Clears a bar still on screen, so the next output starts on a clean line.
ProgressReporter::~ProgressReporter() { Finish(); }

void ProgressReporter::FileStarted(std::size_t position) {
  // Grows started_ to at least one slot per named file, or just past `position` when it lies
  // beyond the names; current_ then keeps the previous name.
  if (position >= started_.size()) started_.resize(std::max(position + 1, fileNames_.size()));
  started_[position] = true;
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
  char percent[8];
  std::snprintf(percent, sizeof percent, "%3d%%", static_cast<int>(percent_));
  // Appended, not summed: GCC 12 warns falsely (-Wrestrict) on "[" + a temporary.
  std::string line = "[";
  line.append(filled, '#').append(kBarCells - filled, '-').append("] ").append(percent).append("  ");
  // The name gets the columns left over: 80 columns leave 80 - 30 - 9 - 1 = 40 for it, and fewer
  // than 41 columns leave none.
  line += FitToWidth(TerminalSafe(current_), room);
  const std::size_t width = DisplayWidth(line);
  if (!blankOut_) {
    line += "\x1b[K";
  } else if (width < drawnWidth_) {
    line.append(drawnWidth_ - width, ' ');
  }
  std::fprintf(out_, "\r%s", line.c_str());
  std::fflush(out_);
  drawn_ = true;
  // drawnWidth_ only grows, so the padding and Finish's blanks cover every earlier line.
  drawnWidth_ = std::max(drawnWidth_, width);
}

void ProgressReporter::Finish() {
  if (!drawn_) return;
  if (blankOut_) {
    // Returns to the first column, blanks the widest line drawn, then returns to the first column
    // again.
    std::string blank(drawnWidth_ + 2, ' ');
    blank.front() = blank.back() = '\r';
    std::fputs(blank.c_str(), out_);
  } else {
    std::fputs("\r\x1b[K", out_);
  }
  std::fflush(out_);
  // A second call, such as the destructor's after an explicit Finish, writes nothing.
  drawn_ = false;
}

}  // namespace tvx::cli
