/*
 * Draws monthly upload counts as an SVG bar chart with a caption. ChartEnding fixes the oldest
 * month, Count adds files to the months through MonthOf, and ChartFigure then turns the counts
 * into markup. Years and months are handled as one running month number, so the arithmetic crosses
 * year ends without special cases.
 */
#include "web/upload_chart.h"

#include <algorithm>

#include "web/markup.h"

namespace rostram {

namespace {

constexpr int kWidth = 480, kHeight = 200;
constexpr int kTop = 16, kBottom = 168;  // where the bars may reach, and their foot
// 480 / 24 gives 20 units a month: a bar 16 wide with 2 free on either side.
constexpr int kBarStep = kWidth / kChartMonths;

const char* const kMonthNames[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Counts months in one line, January as 0: December 2023 is 24287 and January 2024 is 24288.
int MonthNumber(int year, int month) {
  return year * 12 + (month - 1);
}

std::string MonthText(const CalendarDate& month) {
  return std::string(kMonthNames[month.Month - 1]) + " " + std::to_string(month.Year);
}

void AppendBar(std::string& out, const UploadChart& chart, int index, std::int64_t most) {
  const std::int64_t n = chart.Counts[index];
  // Multiplying first matters: n / most alone would be 0 for every month below the highest. `most`
  // must be at least 1.
  const int height = static_cast<int>(n * (kBottom - kTop) / most);
  // With `most` at 1,000, a single file scales to 152 / 1000 = 0, so it is raised to 2 to stay
  // visible; a month with none keeps height 0.
  const int shown = n > 0 ? std::max(height, 2) : 0;
  const int x = index * kBarStep + 2;
  out += "<rect class=\"bar\" x=\"" + std::to_string(x) + "\" y=\"" +
         std::to_string(kBottom - shown) + "\" width=\"" + std::to_string(kBarStep - 4) +
         "\" height=\"" + std::to_string(shown) + "\"><title>" + MonthText(chart.Month(index)) +
         ": " + GroupedNumber(n) + (n == 1 ? " file" : " files") + "</title></rect>\n";
}

void AppendLabels(std::string& out, const UploadChart& chart, std::int64_t most) {
  for (int index = 0; index < kChartMonths; index += 6) {
    out += "<text class=\"label\" x=\"" + std::to_string(index * kBarStep + 2) + "\" y=\"" +
           std::to_string(kBottom + 20) + "\">" + MonthText(chart.Month(index)) + "</text>\n";
  }
  if (most > 0) {
    out += "<text class=\"label\" x=\"2\" y=\"12\">" + GroupedNumber(most) + "</text>\n";
  }
  out += "<line class=\"axis\" x1=\"0\" y1=\"" + std::to_string(kBottom) + "\" x2=\"" +
         std::to_string(kWidth) + "\" y2=\"" + std::to_string(kBottom) + "\"></line>\n";
}

}  // namespace

int UploadChart::MonthOf(const PackedDate& date) const {
  CalendarDate day;
  if (!ReadCalendarDate(date, day)) return -1;
  const int index = MonthNumber(day.Year, day.Month) - MonthNumber(FirstYear, FirstMonth);
  return index >= 0 && index < kChartMonths ? index : -1;
}

CalendarDate UploadChart::Month(int index) const {
  const int n = MonthNumber(FirstYear, FirstMonth) + index;
  return CalendarDate{n / 12, n % 12 + 1, 1};
}

UploadChart ChartEnding(const CalendarDate& today) {
  // Takes off 23, not 24, because today's month is itself shown: March 2024 is 24290, less 23 is
  // 24267, which gives April 2022.
  const int first = MonthNumber(today.Year, today.Month) - (kChartMonths - 1);
  UploadChart chart;
  chart.FirstYear = first / 12;
  chart.FirstMonth = first % 12 + 1;
  return chart;
}

std::string ChartFigure(const UploadChart& chart) {
  std::int64_t most = 0, total = 0;
  for (const std::int64_t n : chart.Counts) {
    most = std::max(most, n);
    total += n;
  }
  std::string out = "<figure class=\"chart\">\n<svg viewBox=\"0 0 " + std::to_string(kWidth) + " " +
                    std::to_string(kHeight) + "\" role=\"img\" aria-label=\"Uploads per month\">\n";
  for (int index = 0; index < kChartMonths; ++index) {
    // The floor of 1 prevents a division by zero when every count is 0; AppendLabels gets the real
    // maximum, so an empty chart shows no scale figure.
    AppendBar(out, chart, index, std::max<std::int64_t>(most, 1));
  }
  AppendLabels(out, chart, most);
  if (total == 0) {
    out += "<text class=\"label\" x=\"" + std::to_string(kWidth / 2) + "\" y=\"" +
           std::to_string((kTop + kBottom) / 2) +
           "\" text-anchor=\"middle\">No uploads in these months</text>\n";
  }
  out += "</svg>\n<figcaption>Uploads per month, " + MonthText(chart.Month(0)) + " to " +
         MonthText(chart.Month(kChartMonths - 1)) + ": " + GroupedNumber(total) +
         (total == 1 ? " file" : " files") + ".</figcaption>\n</figure>\n";
  return out;
}

}  // namespace rostram
