// Stored dates read as days of the calendar, as the window of new files and the web pages take
// them.
#include "catalogue/calendar.h"

#include <gtest/gtest.h>

#include "catalogue/new_files.h"

namespace rostram {
namespace {

// ReadCalendarDate adds 1900 to the stored year, so 96 is 1996 and 255 is 2155. It must refuse
// days the calendar lacks, and the all-zero date among them.
TEST(Calendar, StoredDatesCountYearsFrom1900) {
  struct Case {
    PackedDate Stored;
    bool Calendar;
    const char* Iso;
  } const cases[] = {
      {{96, 7, 5}, true, "1996-07-05"},
      {{100, 1, 1}, true, "2000-01-01"},
      {{127, 12, 31}, true, "2027-12-31"},
      {{255, 12, 31}, true, "2155-12-31"},
      {{100, 2, 29}, true, "2000-02-29"},
      {{0, 2, 29}, false, ""},  // 1900 was no leap year
      {{99, 2, 29}, false, ""},
      {{96, 4, 31}, false, ""},
      {{96, 13, 1}, false, ""},
      {{96, 0, 1}, false, ""},
      {{96, 1, 0}, false, ""},
      {{0, 0, 0}, false, ""},
  };
  for (const Case& c : cases) {
    // Preset to a day that no case stores, so that a refused date shows whether the read touched
    // its output: it must still print as 0001-01-01.
    CalendarDate date{1, 1, 1};
    EXPECT_EQ(ReadCalendarDate(c.Stored, date), c.Calendar) << c.Iso;
    EXPECT_EQ(IsoDate(date), c.Calendar ? c.Iso : "0001-01-01") << "left as it was";
  }
}

TEST(Calendar, DayNumbersRunBothWays) {
  EXPECT_EQ(DayNumber({1970, 1, 1}), 0);
  // 29 February 2000 lies between these two days, so the difference is 2; 1900 had no such day, so
  // the next line expects 1.
  EXPECT_EQ(DayNumber({2000, 3, 1}) - DayNumber({2000, 2, 28}), 2);
  EXPECT_EQ(DayNumber({1900, 3, 1}) - DayNumber({1900, 2, 28}), 1);
  // Runs from before 1900 to after 2155, the span the stored years above can reach. Each number
  // must give a calendar date and come back from it unchanged.
  for (std::int64_t day = DayNumber({1899, 12, 25}); day < DayNumber({2160, 1, 10}); day += 17) {
    const CalendarDate d = FromDayNumber(day);
    ASSERT_TRUE(IsCalendarDate(d.Year, d.Month, d.Day)) << day;
    ASSERT_EQ(DayNumber(d), day);
  }
}

TEST(Calendar, OnlyWholeIsoDatesParse) {
  struct Case {
    const char* Text;
    bool Parses;
  } const cases[] = {
      {"2026-12-27", true},  {"2024-02-29", true},  {"2023-02-29", false},
      {"2026-1-27", false},  {"26-12-27", false},   {"2026-12-27x", false},
      {"2026/12/27", false}, {"+026-12-27", false}, {"2026-12-3a", false},
      {"", false},
  };
  for (const Case& c : cases) {
    CalendarDate date;
    EXPECT_EQ(ParseIsoDate(c.Text, date), c.Parses) << c.Text;
    // The date is compared only after a successful parse; nothing is asked of it when the text is
    // refused.
    if (c.Parses) {
      EXPECT_EQ(IsoDate(date), c.Text);
    }
  }
}

TEST(NewFilesWindow, TheLastDaysEndToday) {
  const CalendarDate today{2027, 1, 2};
  // Today counts as one of the seven days, so the window starts six days back, across the turn of
  // the year.
  const NewFilesWindow week = LastDays(today, 7);
  EXPECT_EQ(IsoDate(week.From), "2026-12-27");
  EXPECT_EQ(IsoDate(week.To), "2027-01-02");
  struct Case {
    PackedDate Stored;
    bool New;
  } const cases[] = {
      {{127, 1, 2}, true},   {{126, 12, 27}, true}, {{126, 12, 26}, false},
      {{127, 1, 3}, false},   // a date after today is no upload of the last days
      {{127, 2, 30}, false},  // no calendar date is ever new
      {{0, 0, 0}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(week.Holds(c.Stored), c.New)
        << int{c.Stored.Year} << "-" << int{c.Stored.Second} << "-" << int{c.Stored.Third};
  }
  // A window of one day is today alone.
  EXPECT_TRUE(LastDays(today, 1).Holds({127, 1, 2}));
  EXPECT_FALSE(LastDays(today, 1).Holds({127, 1, 1}));
  // DaysSince takes in its first day: 31 December is held, 30 December is not.
  const NewFilesWindow since = DaysSince({2026, 12, 31}, today);
  EXPECT_TRUE(since.Holds({126, 12, 31}));
  EXPECT_FALSE(since.Holds({126, 12, 30}));
}

}  // namespace
}  // namespace rostram
