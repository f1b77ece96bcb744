#include "web/file_rows.h"

#include <charconv>

#include "catalogue/calendar.h"
#include "catalogue/code_page.h"
#include "text/text.h"
#include "web/markup.h"
#include "web/paging.h"

namespace rostram {

namespace {

void AppendNumber(std::string& out, std::int64_t n) {
  char text[24];
  const auto [end, error] = std::to_chars(text, text + sizeof text, n);
  out.append(text, end);
}

void AppendNumberCell(std::string& out, const char* kind, std::int64_t key) {
  out += "<td class=\"num ";
  out += kind;
  out += "\" data-key=\"";
  AppendNumber(out, key);
  out += "\">";
  out += GroupedNumber(key);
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
  out += "<tr id=\"f";
  AppendNumber(out, row + 1);
  out += "\">";
  if (!areaCell.empty()) out += areaCell;
  out += "<td class=\"name\">";
  AppendCp437Html(out, file.Name);
  out += "</td>";
  AppendNumberCell(out, "size", UnitsToBytes(file.Size));
  out += "<td class=\"date\" data-key=\"";
  AppendNumber(out, DateSortKey(file.Date));
  out += "\">";
  AppendHtml(out, ShownDate(file.Date));
  out += "</td>";
  AppendNumberCell(out, "downloads", file.Downloads);
  out += "<td class=\"desc\">";
  AppendDescriptionHtml(out, file.Description);
  out += "</td></tr>\n";
}

}  // namespace rostram
