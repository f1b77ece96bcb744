/*
 * Writes index.html from top to bottom: totals, the chart handed in by the caller, then one table
 * row for each area. The figures come from the counts kept in TheCatalogue.Areas, without walking
 * the files, so those counts must be final before WriteIndexPage is called.
 */
#include "web/index_page.h"

#include "catalogue/code_page.h"
#include "web/file_rows.h"
#include "web/markup.h"
#include "web/page_layout.h"
#include "web/paging.h"

namespace rostram {

namespace {

// Just 1 takes the singular: 0 gives "0 files" and 1234 gives "1,234 files".
std::string Plural(std::int64_t n, const char* one, const char* many) {
  return GroupedNumber(n) + " " + (n == 1 ? one : many);
}

void AppendTotals(std::string& out) {
  std::int64_t files = 0, bytes = 0;
  for (const CatalogueArea& area : TheCatalogue.Areas) {
    files += area.Files;
    // Units are converted area by area, as in the rows, so the total equals the sum of the byte
    // counts shown in the table.
    bytes += UnitsToBytes(area.Units);
  }
  out += "<p class=\"made\">Made " + Site().Made + ".</p>\n<ul class=\"totals\">\n<li>" +
         Plural(static_cast<std::int64_t>(TheCatalogue.Areas.size()), "area", "areas") +
         "</li>\n<li>" + Plural(files, "file", "files") + "</li>\n<li>" +
         Plural(bytes, "byte", "bytes") + "</li>\n</ul>\n";
}

// A cell that sorts by `key`; its label tells what it counts where the table is shown as cards.
void AppendCountCell(std::string& out, const char* kind, const char* label, std::int64_t key,
                     const std::string& text) {
  // Label and text go in as markup, so the caller must have escaped them. The key is the bare
  // number, because the text may hold commas or a dash.
  out += std::string("<td class=\"") + kind + "\" data-label=\"" + label + "\" data-key=\"" +
         std::to_string(key) + "\">" + text + "</td>";
}

void AppendAreaRow(std::string& out, std::size_t index) {
  const CatalogueArea& area = TheCatalogue.Areas[index];
  // WriteAreaPages makes page 1 even for an area without files, so the link has a target there
  // too.
  out += "<tr><td class=\"area\"><a href=\"" + AreaPageName(index, 1) + "\">";
  AppendHtml(out, Utf8Text(area.Name));
  out += "</a><span class=\"about\">";
  AppendDescriptionHtml(out, area.Description);
  out += "</span></td>";
  const std::int64_t bytes = UnitsToBytes(area.Units);
  const std::int64_t newest = DateSortKey(area.Newest);
  AppendCountCell(out, "num", area.Files == 1 ? "file" : "files", area.Files,
                  GroupedNumber(area.Files));
  AppendCountCell(out, "num", "bytes", bytes, GroupedNumber(bytes));
  // A newest date that is no calendar date has key -1 and shows a dash. The dash is already an
  // entity and must not pass through Html, which would escape its ampersand.
  AppendCountCell(out, "date", "newest", newest,
                  newest >= 0 ? Html(ShownDate(area.Newest)) : std::string("&ndash;"));
  out += "</tr>\n";
}

void AppendAreaTable(std::string& out) {
  out +=
      "<h2>Areas</h2>\n<div class=\"table\">\n<table class=\"areas\">\n<thead><tr>"
      "<th scope=\"col\">Area</th>"
      "<th scope=\"col\" class=\"num\">Files</th><th scope=\"col\" class=\"num\">Bytes</th>"
      "<th scope=\"col\">Newest</th></tr></thead>\n<tbody>\n";
  for (std::size_t i = 0; i < TheCatalogue.Areas.size(); ++i) AppendAreaRow(out, i);
  out += "</tbody>\n</table>\n</div>\n";
}

}  // namespace

void WriteIndexPage(const UploadChart& chart) {
  PageFile page("index.html");
  BeginPage(page, Html(Site().Title), SitePart::kAreas);
  std::string& out = page.Text();
  AppendTotals(out);
  out += "<h2>Uploads</h2>\n" + ChartFigure(chart);
  AppendAreaTable(out);
  EndPage(page);
}

}  // namespace rostram
