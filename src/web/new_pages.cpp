/*
 * Writes one page of the new files list from start to foot. WriteNewFilesPage cuts the page's
 * slice out of the full list, BeginNewPage writes everything above the rows, the callback adds one
 * row per file, and EndNewPage closes what was opened. Both ends get the count of the whole list,
 * not of the slice, and must agree on it, since the table is opened and closed only when that
 * count is above zero. No state is kept here between pages.
 */
#include "web/new_pages.h"

#include <algorithm>

#include "catalogue/code_page.h"
#include "web/markup.h"
#include "web/page_layout.h"
#include "web/paging.h"

namespace rostram {

namespace {

PageSet NewPageSet(std::int64_t page, std::int64_t pages) {
  return PageSet{page, pages, [](std::int64_t p) { return NewFilesPageName(p); }};
}

// The page number goes into the tail, which BeginPage puts in the heading but not in the
// document's title.
void BeginNewPage(PageFile& page, const PageSet& set, const NewFilesWindow& window,
                  std::size_t count) {
  std::string tail;
  if (set.Pages > 1) {
    tail = " <span class=\"page-no\">page " + std::to_string(set.Page) + " of " +
           std::to_string(set.Pages) + "</span>";
  }
  BeginPage(page, "New files", SitePart::kNewFiles, tail);
  std::string& out = page.Text();
  out += "<p class=\"counts\">" + GroupedNumber(static_cast<std::int64_t>(count)) +
         (count == 1 ? " file" : " files") + " uploaded from " + IsoDate(window.From) + " to " +
         IsoDate(window.To) + ", newest first.</p>\n";
  AppendPageLinks(out, set);
  // An empty list ends here with the line "0 files": no filter and no table head, which is why
  // EndNewPage writes the table's foot only for a count above zero.
  if (count == 0) return;
  // The filter starts hidden and the script reveals it, so a reader without JavaScript sees no
  // dead box. It searches the rows of this page alone.
  out +=
      "<p class=\"filter\" hidden><label>Filter this page "
      "<input type=\"search\" class=\"filter-box\"></label></p>\n";
  AppendFileTableHead(out, true);
}

void EndNewPage(PageFile& page, const PageSet& set, std::size_t count) {
  if (count > 0) AppendFileTableFoot(page.Text());
  AppendPageLinks(page.Text(), set);
  EndPage(page);
}

// The row is the file's place in its own area, from 0, not its place among the new files. Row 2345
// of area 0 links to area-0001-03.html#f2346.
std::string AreaCell(std::uint32_t area, std::int64_t row) {
  std::string cell =
      "<td><a href=\"" + AreaPageName(area, PageOfRow(row)) + "#" + RowAnchor(row) + "\">";
  AppendHtml(cell, Utf8Text(TheCatalogue.Areas[area].Name));
  return cell + "</a></td>";
}

}  // namespace

std::int64_t NewFilesPageCount(const std::vector<NewFile>& files) {
  return PageCount(static_cast<std::int64_t>(files.size()));
}

// The number must lie between 1 and NewFilesPageCount(files), or the slice would begin past the
// end of the list. Page 3 of 2,500 files takes indexes 2000 to 2499; an empty list has page 1 with
// an empty slice.
void WriteNewFilesPage(const std::vector<NewFile>& files, const NewFilesWindow& window,
                       std::int64_t number) {
  const PageSet set = NewPageSet(number, NewFilesPageCount(files));
  PageFile page(NewFilesPageName(number));
  BeginNewPage(page, set, window, files.size());
  const auto first = static_cast<std::size_t>((number - 1) * kFilesPerPage);
  const std::size_t end = std::min(files.size(), first + kFilesPerPage);
  const std::vector<NewFile> shown(files.begin() + static_cast<std::ptrdiff_t>(first),
                                   files.begin() + static_cast<std::ptrdiff_t>(end));
  // The callback is not given the NewFile, so this index finds it again in the full list. It
  // starts at the page's first file and relies on the files being visited in the order of the
  // slice.
  std::size_t index = first;
  ForEachNewFile(shown, [&](const CatalogueArea&, const CatalogueFile& file) {
    const NewFile& n = files[index];
    AppendFileRow(page.Text(), file, static_cast<std::int64_t>(index), AreaCell(n.Area, n.Row));
    page.Spill();
    ++index;
  });
  EndNewPage(page, set, files.size());
}

}  // namespace rostram
