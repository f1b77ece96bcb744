// The new files: those whose date lies within a window of days that ends today, newest first.
#pragma once

#include <cstdint>
#include <vector>

#include "catalogue/calendar.h"
#include "catalogue/catalogue.h"

namespace rostram {

// The days from From to To, both within; a date that is no calendar date is never within.
struct NewFilesWindow {
  CalendarDate From, To;
  bool Holds(const PackedDate& stored) const;
  bool HoldsDay(const CalendarDate& date) const {
    return DateKey(date) >= DateKey(From) && DateKey(date) <= DateKey(To);
  }
};

// The window of the last `days` days up to `today` (today is the last of them).
NewFilesWindow LastDays(const CalendarDate& today, std::int32_t days);
// The window from `since` up to `today`.
NewFilesWindow DaysSince(const CalendarDate& since, const CalendarDate& today);

// A new file: the area it is in (an index into TheCatalogue.Areas), where it lies in the
// scratch file and its row among the area's files (from 0).
struct NewFile {
  std::int64_t DateKey = 0;
  std::uint32_t Area = 0;
  std::int64_t At = 0;
  std::int64_t Row = 0;
};

// The files of the catalogue within the window, newest first; files of one day in the order of
// their areas and, within an area, of the list.
std::vector<NewFile> FindNewFiles(const NewFilesWindow& window);

// Reads each new file back and calls take(const CatalogueArea&, const CatalogueFile&). The files
// lie anywhere in the scratch file: each is read alone, not with the piece an area's reader takes.
template <typename Take>
void ForEachNewFile(const std::vector<NewFile>& files, Take&& take) {
  for (const NewFile& n : files) {
    const CatalogueArea& area = TheCatalogue.Areas[n.Area];
    CatalogueReader reader(n.At, area.End, kCatalogueOneFile);
    CatalogueFile file;
    if (reader.Next(file)) take(area, static_cast<const CatalogueFile&>(file));
  }
}

}  // namespace rostram
