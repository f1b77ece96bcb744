/*
 * Turns positions in a list into page numbers, file names and anchors, and writes the row of links
 * between sibling pages. Pages count from 1 while areas and rows count from 0, so the names add
 * one to an area or row but not to a page. The script and the search data build links to the same
 * names and anchors, so a change of format here has to be made there too.
 */
#include "web/paging.h"

#include <cstdio>

namespace rostram {

namespace {

// Neighbours linked on each side of the current page, so up to seven numbers stand together around
// it.
constexpr std::int64_t kNearPages = 3;

// The text is written as markup, so that the arrows can be given as entities.
void AppendLink(std::string& out, const PageSet& set, std::int64_t page, const std::string& text,
                const char* rel = nullptr) {
  out += "<a href=\"" + set.Name(page) + "\"";
  if (rel != nullptr) out += std::string(" rel=\"") + rel + "\"";
  out += ">" + text + "</a> ";
}

bool Shown(const PageSet& set, std::int64_t page) {
  return page == 1 || page == set.Pages ||
         (page >= set.Page - kNearPages && page <= set.Page + kNearPages);
}

}  // namespace

// Rounds up: 1,000 files take one page and 1,001 take two, (1001 + 999) / 1000.
std::int64_t PageCount(std::int64_t files) {
  return files <= 0 ? 1 : (files + kFilesPerPage - 1) / kFilesPerPage;
}

// The widths are minimums, so a larger number lengthens the name instead of being cut. The search
// data takes all up to the last hyphen as the prefix of an area's pages.
std::string AreaPageName(std::size_t area, std::int64_t page) {
  char name[64];
  std::snprintf(name, sizeof name, "area-%04zu-%02lld.html", area + 1,
                static_cast<long long>(page));
  return name;
}

std::string NewFilesPageName(std::int64_t page) {
  char name[64];
  std::snprintf(name, sizeof name, "new-%02lld.html", static_cast<long long>(page));
  return name;
}

// Counts through the whole list, not from the top of the page: row 1000, the first on page 2, is
// f1001.
std::string RowAnchor(std::int64_t row) {
  std::string anchor = "f";
  anchor += std::to_string(row + 1);
  return anchor;
}

void AppendPageLinks(std::string& out, const PageSet& set) {
  if (set.Pages <= 1) return;
  out += "<nav class=\"pages\" aria-label=\"Pages\">";
  if (set.Page > 1) AppendLink(out, set, set.Page - 1, "&larr; Previous", "prev");
  for (std::int64_t p = 1; p <= set.Pages; ++p) {
    if (!Shown(set, p)) {
      // Only the first hidden page after a shown one writes the ellipsis, so each gap gets one.
      // Page 10 of 20 gives 1, a gap, 7 to 13, a gap and 20. Page 1 is always shown, so p - 1 is
      // at least 1 here.
      if (Shown(set, p - 1)) out += "<span class=\"gap\">&hellip;</span> ";
      continue;
    }
    if (p == set.Page) {
      out += "<span class=\"current\">" + std::to_string(p) + "</span> ";
    } else {
      AppendLink(out, set, p, std::to_string(p));
    }
  }
  if (set.Page < set.Pages) AppendLink(out, set, set.Page + 1, "Next &rarr;", "next");
  out += "</nav>\n";
}

}  // namespace rostram
