#include "ui/controls/row_format.h"

#include <algorithm>
#include <ctime>

namespace tvx::ui {

QString FormatRowSize(std::uint64_t bytes) {
  if (bytes <= 5000) return QString::asprintf("%lluB", static_cast<unsigned long long>(bytes));
  if (bytes < 1000000) return QString::asprintf("%lluK", static_cast<unsigned long long>(bytes / 1000));
  // Single precision, as the display always computed it; from a thousand millions on, in G.
  if (bytes < 1000000000) {
    return QString::asprintf("%.1fM", static_cast<double>(static_cast<float>(bytes) / 1000000.0f));
  }
  return QString::asprintf("%.1fG", static_cast<double>(static_cast<float>(bytes) / 1000000000.0f));
}

QString FormatRowTime(std::int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  tzset();  // localtime_r need not look at TZ again by itself
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return QString();
  return QString::asprintf("%d/%d/%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace tvx::ui
