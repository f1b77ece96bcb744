// The pages a list of files is cut into, at most 1,000 files each, and their names. A page's
// file name is made of ordinals only (area-0001-01.html is the first page of the first area),
// never of the BBS's text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace rostram {

inline constexpr std::int64_t kFilesPerPage = 1000;

// The pages `files` files take: at least one, so that an empty area has its page.
std::int64_t PageCount(std::int64_t files);
// The page (from 1) that the file at `row` (from 0) lies on.
inline std::int64_t PageOfRow(std::int64_t row) {
  return row / kFilesPerPage + 1;
}

// The pages of the area at `area` (an index into the catalogue's areas, from 0); pages from 1.
std::string AreaPageName(std::size_t area, std::int64_t page);
std::string NewFilesPageName(std::int64_t page);
// The anchor of the file at `row` on its page.
std::string RowAnchor(std::int64_t row);

// Where a page stands among its siblings.
struct PageSet {
  std::int64_t Page = 1, Pages = 1;
  std::function<std::string(std::int64_t)> Name;
};

// The links to the first and last page, the previous and next and those near this one; nothing
// where there is one page.
void AppendPageLinks(std::string& out, const PageSet& set);

}  // namespace rostram
