/*
 * Provides one shared sink whose overrides all ignore their events.
 */
#include "engine/progress.h"

namespace tvx {
namespace {

class IgnoredProgress final : public ProgressSink {
 public:
  void FileStarted(std::size_t) override {}
  void Percent(std::int32_t) override {}
  void Writing(const std::string&) override {}
  void WritingLegacyItem(const std::string&, const std::string&) override {}
};

}  // namespace

ProgressSink& NoProgress() {
  // Built on first call; C++ makes this initialisation thread-safe.
  static IgnoredProgress sink;
  return sink;
}

}  // namespace tvx
