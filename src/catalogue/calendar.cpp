/*
 * Checks stored, DOS and typed dates against the Gregorian calendar, and converts them to day
 * counts and YYYY-MM-DD text. Packed bytes and parsed text pass through the same range test before
 * a caller's date is written, so a failed read leaves it as it was. The two day-number functions
 * are inverses for calendar dates and check nothing themselves. The code keeps no state between
 * calls.
 */
#include "catalogue/calendar.h"

#include <charconv>
#include <cstdio>

namespace rostram {

namespace {

bool IsLeapYear(int year) {
  return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must already be 1 to 12, as it indexes the table; IsCalendarDate tests it before
  // calling.
  return month == 2 && IsLeapYear(year) ? 29 : kDays[month - 1];
}

}  // namespace

bool IsCalendarDate(int year, int month, int day) {
  return year >= 1 && year <= 9999 && month >= 1 && month <= 12 && day >= 1 &&
         day <= DaysInMonth(year, month);
}

bool ReadCalendarDate(const PackedDate& stored, CalendarDate& date) {
  const int year = 1900 + stored.Year;
  if (!IsCalendarDate(year, stored.Second, stored.Third)) return false;
  date = CalendarDate{year, stored.Second, stored.Third};
  return true;
}

CalendarDate FromDosDate(const DosDate& date) {
  return CalendarDate{date.Year, date.Month, date.Day};
}

// The civil-from-days arithmetic of the proleptic Gregorian calendar, in eras of 400 years.
std::int64_t DayNumber(const CalendarDate& date) {
  // Years are counted from March, so a leap day falls at the year's end: 1970-01-01 has y 1969, mp
  // 10 and doy 306, and comes out as 0.
  const std::int64_t y = date.Year - (date.Month <= 2 ? 1 : 0);
  // Division truncates toward zero, so a negative year is shifted first to round down: -1 gives
  // era -1 and yoe 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const std::int64_t yoe = y - era * 400;
  const std::int64_t mp = (date.Month + 9) % 12;
  const std::int64_t doy = (153 * mp + 2) / 5 + date.Day - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

CalendarDate FromDayNumber(std::int64_t day) {
  day += 719468;
  const std::int64_t era = (day >= 0 ? day : day - 146096) / 146097;
  const std::int64_t doe = day - era * 146097;
  // The last term is 1 only on an era's final day, where yoe would otherwise reach 400.
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const int d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
  const int m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
  const int y = static_cast<int>(yoe + era * 400 + (m <= 2 ? 1 : 0));
  return CalendarDate{y, m, d};
}

// Writes exactly ten characters and no terminating zero.
void PutIsoDate(char* out, const CalendarDate& date) {
  const auto digits = [](char* at, int value, int count) {
    for (int i = count - 1; i >= 0; --i, value /= 10) at[i] = static_cast<char>('0' + value % 10);
  };
  digits(out, date.Year, 4);
  out[4] = '-';
  digits(out + 5, date.Month, 2);
  out[7] = '-';
  digits(out + 8, date.Day, 2);
}

std::string IsoDate(const CalendarDate& date) {
  // A calendar date by hand: this is written for each of a million files.
  if (IsCalendarDate(date.Year, date.Month, date.Day)) {
    char text[10];
    PutIsoDate(text, date);
    return std::string(text, sizeof text);
  }
  char text[16];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.Year, date.Month, date.Day);
  return text;
}

bool ParseIsoDate(std::string_view text, CalendarDate& date) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  int parts[3] = {};
  const std::size_t starts[3] = {0, 5, 8}, lengths[3] = {4, 2, 2};
  for (int i = 0; i < 3; ++i) {
    const char* first = text.data() + starts[i];
    const char* last = first + lengths[i];
    // Digits only: from_chars would take a leading minus sign.
    for (const char* c = first; c < last; ++c) {
      if (*c < '0' || *c > '9') return false;
    }
    std::from_chars(first, last, parts[i]);
  }
  if (!IsCalendarDate(parts[0], parts[1], parts[2])) return false;
  date = CalendarDate{parts[0], parts[1], parts[2]};
  return true;
}

}  // namespace rostram
