// The chart of uploads: the 24 months that end with the run's month.
#include "web/upload_chart.h"

#include <gtest/gtest.h>

namespace rostram {
namespace {

// A stored year is one byte counted from 1900, so 1995 becomes 95. The year must lie between 1900
// and 2155 to survive the cast.
PackedDate Stored(int year, int month, int day) {
  return PackedDate{static_cast<std::uint8_t>(year - 1900), static_cast<std::uint8_t>(month),
                    static_cast<std::uint8_t>(day)};
}

TEST(UploadChart, TheLastTwoYearsEndWithTheRunsMonth) {
  const UploadChart chart = ChartEnding(CalendarDate{1995, 9, 14});
  // Index 23 is the run's own month and index 0 lies 23 months earlier, so September 1995 reaches
  // back to October 1993. Index 3 is then January 1994, the first month past a year's end.
  EXPECT_EQ(chart.FirstYear, 1993);
  EXPECT_EQ(chart.FirstMonth, 10);
  EXPECT_EQ(chart.Month(23).Year, 1995);
  EXPECT_EQ(chart.Month(23).Month, 9);
  EXPECT_EQ(chart.Month(3).Year, 1994);
  EXPECT_EQ(chart.Month(3).Month, 1);
  // A run in January has to cross two year ends: 23 months before January 2000 is February 1998.
  const UploadChart january = ChartEnding(CalendarDate{2000, 1, 1});
  EXPECT_EQ(january.FirstYear, 1998);
  EXPECT_EQ(january.FirstMonth, 2);
}

TEST(UploadChart, EachDateCountsInItsMonth) {
  struct Case {
    PackedDate Date;
    int Month;
  } const cases[] = {
      {Stored(1995, 9, 30), 23},  // later days of the run's month still count there
      {Stored(1995, 9, 1), 23},    {Stored(1993, 10, 1), 0},
      {Stored(1993, 9, 30), -1},   {Stored(1995, 10, 1), -1},  // after the run's month
      {Stored(1994, 2, 29), -1},                               // no calendar date
      {PackedDate{95, 13, 1}, -1}, {PackedDate{0, 0, 0}, -1},
  };
  UploadChart chart = ChartEnding(CalendarDate{1995, 9, 14});
  for (const Case& c : cases) {
    EXPECT_EQ(chart.MonthOf(c.Date), c.Month) << int(c.Date.Year) << "." << int(c.Date.Second);
    // Dates that MonthOf answers with -1 are counted too, to show that they disturb neither end:
    // index 23 keeps its two dates and index 0 its one.
    chart.Count(c.Date);
  }
  EXPECT_EQ(chart.Counts[23], 2);
  EXPECT_EQ(chart.Counts[0], 1);
}

TEST(UploadChart, EveryBarTellsItsMonthAndCount) {
  UploadChart chart = ChartEnding(CalendarDate{1995, 9, 14});
  // All three uploads fall in one month, so its bar and the total in the caption both read 3.
  for (int i = 0; i < 3; ++i) chart.Count(Stored(1995, 8, 2));
  const std::string figure = ChartFigure(chart);
  EXPECT_NE(figure.find("<title>Aug 1995: 3 files</title>"), std::string::npos) << figure;
  EXPECT_NE(figure.find("<title>Oct 1993: 0 files</title>"), std::string::npos);
  EXPECT_NE(figure.find("Oct 1993 to Sep 1995: 3 files."), std::string::npos);
}

}  // namespace
}  // namespace rostram
