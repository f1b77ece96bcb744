/*
 * Turns catalogue files into table rows, and their dates into text and sort keys. A table is made
 * by AppendFileTableHead, then one AppendFileRow for each file, then AppendFileTableFoot, because
 * the head leaves the table's body open for the foot to close.
 */
#include "web/file_rows.h"

#include <charconv>

#include "catalogue/calendar.h"
#include "catalogue/code_page.h"
#include "text/text.h"
#include "web/markup.h"
#include "web/paging.h"

namespace rostram {

namespace {

void AppendNumberCell(std::string& out, std::int64_t n) {
  out += "<td>";
  out += GroupedNumber(n);
  out += "</td>";
}

// An ISO date sorts by its digits; a date that is no calendar date carries its key.
void AppendDateCell(std::string& out, const PackedDate& date) {
  const std::int64_t key = DateSortKey(date);
  if (key < 0) {
    out += "<td data-key=\"";
    AppendNumber(out, key);
    out += "\">";
  } else {
    out += "<td>";
  }
  // Text that is no ISO date comes from the list's own bytes, so it is escaped like a name.
  AppendHtml(out, ShownDate(date));
  out += "</td>";
}

}  // namespace

std::string ShownDate(const PackedDate& date) {
  CalendarDate day;
  if (ReadCalendarDate(date, day)) return IsoDate(day);
  return Utf8Text(DateText(date, TheCatalogue.DateStyle));
}

std::int64_t DateSortKey(const PackedDate& date) {
  CalendarDate day;
  if (!ReadCalendarDate(date, day)) return -1;
  // Each factor of 100 makes room for two digits: 1994, 3 and 7 give 199403, then 19940307, so
  // keys compare in date order.
  return (static_cast<std::int64_t>(day.Year) * 100 + day.Month) * 100 + day.Day;
}

// withArea must agree with the rows: with it, each needs a non-empty areaCell, or the cells stand
// one column off their headings.
void AppendFileTableHead(std::string& out, bool withArea) {
  out += withArea ? "<div class=\"table\">\n<table class=\"files by-area\">\n<thead><tr>"
                  : "<div class=\"table\">\n<table class=\"files\">\n<thead><tr>";
  if (withArea) out += "<th scope=\"col\">Area</th>";
  out +=
      "<th scope=\"col\">Name</th><th scope=\"col\" class=\"num\" data-sort=\"key\">Size</th>"
      "<th scope=\"col\" data-sort=\"key\">Date</th>"
      "<th scope=\"col\" class=\"num\" data-sort=\"key\">Downloads</th>"
      "<th scope=\"col\">Description</th></tr></thead>\n<tbody>\n";
}

void AppendFileTableFoot(std::string& out) {
  out += "</tbody>\n</table>\n</div>\n";
}

void AppendFileRow(std::string& out, const CatalogueFile& file, std::int64_t row,
                   const std::string& areaCell) {
  out += "<tr id=\"f";
  // Numbering runs on across an area's pages: row 0 is f1, row 1000 is f1001.
  AppendNumber(out, row + 1);
  out += "\">";
  if (!areaCell.empty()) out += areaCell;
  out += "<td>";
  AppendCp437Html(out, file.Name);
  out += "</td>";
  AppendNumberCell(out, UnitsToBytes(file.Size));
  AppendDateCell(out, file.Date);
  AppendNumberCell(out, file.Downloads);
  out += "<td>";
  AppendDescriptionHtml(out, file.Description);
  out += "</td></tr>\n";
}

}  // namespace rostram
