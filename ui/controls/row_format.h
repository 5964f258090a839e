// How the file list shows a file row's size and time: the size in decimal units, the time as local
// time. Pure functions; FormatRowTime reads the process's time zone.
#pragma once

#include <QString>
#include <cstdint>

namespace tvx::ui {

// "5000B", "5K", "1.5M", "1.6G": bytes up to 5000, then whole thousands below a million, then
// millions below a thousand millions, then thousands of millions, each with one decimal (single
// precision, as the display always computed it). Decimal units: 1K is 1000 bytes.
QString FormatRowSize(std::uint64_t bytes);

// "2013/5/7 9:3:5": the seconds since 1970 in local time, without zero padding. Empty when the
// moment has no local time.
QString FormatRowTime(std::int64_t seconds);

}  // namespace tvx::ui
