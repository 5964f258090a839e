// The file list's display of sizes and times.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <optional>
#include <string>

#include "ui/controls/row_format.h"

namespace tvx::ui {
namespace {

TEST(FormatRowSize, DecimalUnits) {
  const struct { std::uint64_t bytes; const char* shown; } cases[] = {
      {0, "0B"},            {5000, "5000B"},          {5001, "5K"},
      {999999, "999K"},     {1000000, "1.0M"},        {1049000, "1.0M"},
      {1500000, "1.5M"},    {999999999, "1000.0M"},   {1000000000, "1.0G"},
      {1572864000, "1.6G"},  // 1.5 GiB: once "1572.9M"
      {4294967295u, "4.3G"},
      {5368709120u, "5.4G"},  // 5 GiB: its whole size, beyond 32 bits
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatRowSize(c.bytes), QString::fromUtf8(c.shown)) << c.bytes;
  }
}

// Sets TZ for the length of a test and puts the old value back. The C run time of Windows reads
// the same TZ forms ("CST-8", "UTC0") from its own copy of the environment, which _putenv_s sets.
void SetTimeZoneVariable(const std::optional<std::string>& zone) {
#ifdef _WIN32
  _putenv_s("TZ", zone ? zone->c_str() : "");  // an empty value removes it
#else
  if (zone) setenv("TZ", zone->c_str(), 1); else unsetenv("TZ");
#endif
  tzset();
}

class ScopedTimeZone {
 public:
  explicit ScopedTimeZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    SetTimeZoneVariable(std::string(zone));
  }
  ~ScopedTimeZone() { SetTimeZoneVariable(old_); }

 private:
  std::optional<std::string> old_;
};

TEST(FormatRowTime, LocalTimeWithoutPadding) {
  const struct { const char* zone; std::uint32_t seconds; const char* shown; } cases[] = {
      {"CST-8", 1368000000, "2013/5/8 16:0:0"},
      {"UTC0", 1368000000, "2013/5/8 8:0:0"},
      {"UTC0", 1367917385, "2013/5/7 9:3:5"},
      {"UTC0", 0, "1970/1/1 0:0:0"},
      {"UTC0", 4294967295u, "2106/2/7 6:28:15"},
  };
  for (const auto& c : cases) {
    ScopedTimeZone zone(c.zone);
    EXPECT_EQ(FormatRowTime(c.seconds), QString::fromUtf8(c.shown)) << c.zone << " " << c.seconds;
  }
}

}  // namespace
}  // namespace tvx::ui
