#include "ui/controls/row_format.h"

#include <cctype>
#include <ctime>
#include <limits>

namespace tvx::ui {
namespace {

std::string_view SkipBlanks(std::string_view text) {
  while (!text.empty() && std::isspace(static_cast<unsigned char>(text.front()))) {
    text.remove_prefix(1);
  }
  return text;
}

// Leading digits with saturation at `limit`.
std::uint64_t ReadDigits(std::string_view text, std::uint64_t limit) {
  std::uint64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<unsigned>(c - '0');
    if (value > limit) value = limit;  // stays below 2^64 / 10, so the next step cannot wrap
  }
  return value;
}

}  // namespace

std::uint32_t ReadUnsigned32(std::string_view text) {
  return static_cast<std::uint32_t>(
      ReadDigits(SkipBlanks(text), std::numeric_limits<std::uint32_t>::max()));
}

std::int32_t ReadRowNumber(std::string_view text) {
  text = SkipBlanks(text);
  bool negative = false;
  if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  const std::uint64_t limit = negative ? std::uint64_t{1} << 31 : (std::uint64_t{1} << 31) - 1;
  const std::uint64_t magnitude = ReadDigits(text, limit);
  return negative ? static_cast<std::int32_t>(-static_cast<std::int64_t>(magnitude))
                  : static_cast<std::int32_t>(magnitude);
}

QString FormatRowSize(std::string_view text) {
  const std::uint32_t v = ReadUnsigned32(text);
  if (v <= 5000) return QString::asprintf("%uB", v);
  if (v < 1000000) return QString::asprintf("%uK", v / 1000);
  const float millions = static_cast<float>(v) / 1000000.0f;
  return QString::asprintf("%.1fM", static_cast<double>(millions));
}

QString FormatRowTime(std::string_view text) {
  const std::time_t t = ReadUnsigned32(text);
  tzset();  // localtime_r need not look at TZ again by itself
  std::tm local{};
  if (localtime_r(&t, &local) == nullptr) return QString();
  return QString::asprintf("%d/%d/%d %d:%d:%d", local.tm_year + 1900, local.tm_mon + 1,
                           local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
}

}  // namespace tvx::ui
