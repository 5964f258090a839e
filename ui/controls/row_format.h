// How the file list shows the slots of a file row: the size in decimal units, the time as local
// time, the row number as item data. Pure functions; FormatRowTime reads the process's time zone.
#pragma once

#include <QString>
#include <cstdint>
#include <string_view>

namespace tvx::ui {

// The leading decimal digits of `text` (after blanks) as an unsigned 32-bit number; a larger
// value reads as 4294967295, text without digits as 0.
std::uint32_t ReadUnsigned32(std::string_view text);

// The row number of slot 0 as a signed 32-bit number, read like atoi (blanks, a sign, digits;
// 0 when there are none; clamped to the 32-bit range).
std::int32_t ReadRowNumber(std::string_view text);

// "5000B", "5K", "1.5M": bytes up to 5000, then whole thousands below a million, then millions
// with one decimal (single precision, as the display always did).
QString FormatRowSize(std::string_view text);

// "2013/5/7 9:3:5": the seconds since 1970 in local time, without zero padding; reading stops at
// the first character that is not a digit (source rows end with ","). Empty when the moment has
// no local time.
QString FormatRowTime(std::string_view text);

}  // namespace tvx::ui
