// What a long operation reports while it runs, as typed events: a source file started, the
// percentage done, an output file being written, an entry of a legacy container being written.
// An operation calls its sink on the thread that runs it; the front ends turn the events into
// their own display (the jobs into the dialog's notifications, tvx into its progress bar).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace tvx {

class ProgressSink {
 public:
  virtual ~ProgressSink() = default;

  // An encryption starts on the source at `position` in the operation's list of sources.
  virtual void FileStarted(std::size_t position) = 0;
  // The share of the operation's bytes done, 0 to 100; reported when its integer value changes,
  // and 100 when the operation is done.
  virtual void Percent(std::int32_t percent) = 0;
  // A decryption starts writing the file at `path` (narrow).
  virtual void Writing(const std::string& path) = 0;
  // The legacy decoder starts writing an entry: `name` as it lies below the output folder (narrow,
  // with the platform's separators), `path` the file it goes to.
  virtual void WritingLegacyItem(const std::string& name, const std::string& path) = 0;
};

// A sink that drops every event, for callers that show no progress. Stateless; thread-safe.
ProgressSink& NoProgress();

}  // namespace tvx
