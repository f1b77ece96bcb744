// Stored dates as days of the calendar. A PackedDate's first byte counts years from 1900 (96 is
// 1996, 100 is 2000), the second is the month and the third the day. Bytes that make no day of
// the calendar (a month 13, a 31st of April, a 29th of February in a common year) are shown as
// the list shows them and are never within a window of days.
#pragma once

#include <cstdint>
#include <string>

#include "platform/clock.h"
#include "text/text.h"

namespace rostram {

struct CalendarDate {
  int Year = 0, Month = 0, Day = 0;
};

// False, and `date` untouched, where the bytes make no calendar date.
bool ReadCalendarDate(const PackedDate& stored, CalendarDate& date);
bool IsCalendarDate(int year, int month, int day);
CalendarDate FromDosDate(const DosDate& date);
// Days since 1970-01-01 (negative before it).
std::int64_t DayNumber(const CalendarDate& date);
CalendarDate FromDayNumber(std::int64_t day);
// YYYY-MM-DD.
std::string IsoDate(const CalendarDate& date);
// The same ten characters at `out`, for a calendar date: no string of its own for each of a
// million files.
void PutIsoDate(char* out, const CalendarDate& date);
// A YYYY-MM-DD text that is a calendar date; false for anything else.
bool ParseIsoDate(std::string_view text, CalendarDate& date);
// Orders dates as numbers: year, month, day. For packed dates that are calendar dates.
inline std::int64_t DateKey(const CalendarDate& d) {
  return (static_cast<std::int64_t>(d.Year) * 16 + d.Month) * 32 + d.Day;
}

}  // namespace rostram
