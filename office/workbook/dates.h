#pragma once

// Dates as a spreadsheet keeps them: a serial number of days (1900 date system, day 1 is
// 1900-01-01, with the spreadsheet's phantom 1900-02-29 so that serials agree with it) and a
// number format that shows the serial as a date.

#include <optional>
#include <string>
#include <string_view>

namespace tabvance::office {

// The serial of a calendar date and time of day; nullopt for a date that does not exist or lies
// outside 1900-01-01 .. 9999-12-31, which a spreadsheet cannot show.
std::optional<double> dateSerial(int year, int month, int day, int hour = 0, int minute = 0, int second = 0);

// True when the number format shows a date or time (it holds d, y, h or s, or m, outside quotes
// and escapes, and no digit placeholder).
bool isDateFormat(std::string_view numberFormat);

// The serial as a cell with this date format shows it, with English month and day names
// ("dd.mm.yyyy", "d mmmm yyyy", "yyyy-mm-dd hh:mm", "m/d/yy h:mm AM/PM").
std::string formatDateSerial(double serial, std::string_view numberFormat);

// A word processor's date picture ("dd.MM.yyyy", "dddd, MMMM d, yyyy", "h:mm am/pm") as the
// number format that shows a date the same way; literal text is kept quoted.
std::string numberFormatFromDatePicture(std::string_view picture);

} // namespace tabvance::office
