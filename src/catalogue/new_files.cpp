/*
 * Builds windows of days and collects the catalogue's files dated within them, in one pass over
 * the areas followed by a sort on the date.
 */
#include "catalogue/new_files.h"

#include <algorithm>

namespace rostram {

bool NewFilesWindow::Holds(const PackedDate& stored) const {
  CalendarDate date;
  return ReadCalendarDate(stored, date) && HoldsDay(date);
}

NewFilesWindow LastDays(const CalendarDate& today, std::int32_t days) {
  // Both ends count, hence the + 1: 7 days reach back to today's number minus 6. Fewer than 1 is
  // taken as 1, today alone.
  return NewFilesWindow{FromDayNumber(DayNumber(today) - std::max(days, 1) + 1), today};
}

NewFilesWindow DaysSince(const CalendarDate& since, const CalendarDate& today) {
  return NewFilesWindow{since, today};
}

std::vector<NewFile> FindNewFiles(const NewFilesWindow& window) {
  std::vector<NewFile> found;
  for (std::size_t a = 0; a < TheCatalogue.Areas.size(); ++a) {
    const CatalogueArea& area = TheCatalogue.Areas[a];
    CatalogueReader reader(area);
    CatalogueFile file;
    std::int64_t at = area.First;
    for (std::int64_t row = 0; reader.Next(file); ++row) {
      if (CalendarDate date; ReadCalendarDate(file.Date, date) && window.HoldsDay(date)) {
        found.push_back(NewFile{DateKey(date), static_cast<std::uint32_t>(a), at, row});
      }
      // Taken after each file, in the window or not, so that at is where the next one starts.
      at = reader.Position();
    }
  }
  std::stable_sort(found.begin(), found.end(),
                   [](const NewFile& x, const NewFile& y) { return x.DateKey > y.DateKey; });
  return found;
}

}  // namespace rostram
