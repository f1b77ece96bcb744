#include "web/file_rows.h"

#include "catalogue/calendar.h"
#include "catalogue/code_page.h"
#include "text/text.h"
#include "web/markup.h"
#include "web/paging.h"

namespace rostram {

namespace {

void AppendNumberCell(std::string& out, const char* kind, std::int64_t key,
                      const std::string& text) {
  out += std::string("<td class=\"num ") + kind + "\" data-key=\"" + std::to_string(key) + "\">" +
         text + "</td>";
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
  return (static_cast<std::int64_t>(day.Year) * 100 + day.Month) * 100 + day.Day;
}

void AppendFileTableHead(std::string& out, bool withArea) {
  out += "<div class=\"table\">\n<table class=\"files\">\n<thead><tr>";
  if (withArea) out += "<th scope=\"col\">Area</th>";
  out +=
      "<th scope=\"col\">Name</th><th scope=\"col\" class=\"num\">Size</th>"
      "<th scope=\"col\">Date</th><th scope=\"col\" class=\"num\">Downloads</th>"
      "<th scope=\"col\">Description</th></tr></thead>\n<tbody>\n";
}

void AppendFileTableFoot(std::string& out) {
  out += "</tbody>\n</table>\n</div>\n";
}

void AppendFileRow(std::string& out, const CatalogueFile& file, std::int64_t row,
                   const std::string& areaCell) {
  out += "<tr id=\"" + RowAnchor(row) + "\">";
  if (!areaCell.empty()) out += areaCell;
  out += "<td class=\"name\">";
  AppendHtml(out, Utf8Text(file.Name));
  out += "</td>";
  const std::int64_t bytes = UnitsToBytes(file.Size);
  AppendNumberCell(out, "size", bytes, GroupedNumber(bytes));
  out += "<td class=\"date\" data-key=\"" + std::to_string(DateSortKey(file.Date)) + "\">";
  AppendHtml(out, ShownDate(file.Date));
  out += "</td>";
  AppendNumberCell(out, "downloads", file.Downloads, GroupedNumber(file.Downloads));
  out += "<td class=\"desc\">";
  AppendDescriptionHtml(out, file.Description);
  out += "</td></tr>\n";
}

}  // namespace rostram
