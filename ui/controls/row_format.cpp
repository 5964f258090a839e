#include "ui/controls/row_format.h"

#include <algorithm>
#include <ctime>
#include <limits>

namespace tvx::ui {

QString FormatRowSize(std::uint64_t bytes) {
  const auto v = static_cast<std::uint32_t>(
      std::min<std::uint64_t>(bytes, std::numeric_limits<std::uint32_t>::max()));
  if (v <= 5000) return QString::asprintf("%uB", v);
  if (v < 1000000) return QString::asprintf("%uK", v / 1000);
  const float millions = static_cast<float>(v) / 1000000.0f;
  return QString::asprintf("%.1fM", static_cast<double>(millions));
}

QString FormatRowTime(std::uint32_t seconds) {
  const std::time_t t = seconds;
  tzset();  // localtime_r need not look at TZ again by itself
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return QString();
  return QString::asprintf("%d/%d/%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace tvx::ui
