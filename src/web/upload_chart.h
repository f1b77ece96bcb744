// The chart of uploads on the index: the files uploaded in each month of the last two years,
// the month of the run's date the last of them. A date that is no calendar date, or that lies
// outside those months, counts in none.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "catalogue/calendar.h"

namespace rostram {

inline constexpr int kChartMonths = 24;

struct UploadChart {
  int FirstYear = 0, FirstMonth = 0;  // the oldest month shown
  std::array<std::int64_t, kChartMonths> Counts{};

  // The month (from 0, the oldest) that the date falls in; -1 for none.
  int MonthOf(const PackedDate& date) const;
  void Count(const PackedDate& date) {
    if (const int m = MonthOf(date); m >= 0) ++Counts[m];
  }
  // The year and month of the chart's month `index`.
  CalendarDate Month(int index) const;
};

UploadChart ChartEnding(const CalendarDate& today);

// The chart as an inline SVG figure with a caption; every bar tells its month and count.
std::string ChartFigure(const UploadChart& chart);

}  // namespace rostram
