// The pages a list is cut into: 1,000 files a page, names made of ordinals only, and links
// between the pages.
#include "web/paging.h"

#include <gtest/gtest.h>

namespace rostram {
namespace {

// Rows are counted from 0 and pages from 1. With 1,000 rows to a page, row 999 is the last on page
// 1 and row 1000 opens page 2. An empty list still has one page, so its page count is 1, not 0.
TEST(Paging, AThousandFilesAPage) {
  struct Case {
    std::int64_t Files, Pages;
  } const cases[] = {{0, 1}, {1, 1}, {999, 1}, {1000, 1}, {1001, 2}, {1000000, 1000}};
  for (const Case& c : cases) EXPECT_EQ(PageCount(c.Files), c.Pages) << c.Files;
  EXPECT_EQ(PageOfRow(0), 1);
  EXPECT_EQ(PageOfRow(999), 1);
  EXPECT_EQ(PageOfRow(1000), 2);
}

TEST(Paging, NamesAreOrdinals) {
  // The area's index is counted from 0 but the name shows it from 1: index 41 gives 0042. Padding
  // is a minimum width only, so index 12344 and page 1000 keep all their digits.
  EXPECT_EQ(AreaPageName(0, 1), "area-0001-01.html");
  EXPECT_EQ(AreaPageName(41, 12), "area-0042-12.html");
  EXPECT_EQ(AreaPageName(12344, 1000), "area-12345-1000.html");
  EXPECT_EQ(NewFilesPageName(3), "new-03.html");
  EXPECT_EQ(RowAnchor(0), "f1");
}

// The pages are named as those of area index 0, so the expected links all begin with area-0001.
std::string Links(std::int64_t page, std::int64_t pages) {
  std::string out;
  AppendPageLinks(out, PageSet{page, pages, [](std::int64_t p) { return AreaPageName(0, p); }});
  return out;
}

TEST(Paging, LinksLeadToTheNeighboursAndTheEnds) {
  EXPECT_EQ(Links(1, 1), "") << "one page needs no links";
  const std::string first = Links(1, 2);
  EXPECT_NE(first.find("<span class=\"current\">1</span>"), std::string::npos) << first;
  EXPECT_NE(first.find("href=\"area-0001-02.html\" rel=\"next\""), std::string::npos) << first;
  EXPECT_EQ(first.find("rel=\"prev\""), std::string::npos) << first;

  // Page 50 of 100 links to the first and last page and to three pages on either side, 47 to 53.
  const std::string middle = Links(50, 100);
  for (const char* wanted :
       {"href=\"area-0001-49.html\" rel=\"prev\"", "href=\"area-0001-51.html\" rel=\"next\"",
        "href=\"area-0001-01.html\">1<", "href=\"area-0001-100.html\">100<",
        "href=\"area-0001-47.html\">47<", "href=\"area-0001-53.html\">53<", "&hellip;"}) {
    EXPECT_NE(middle.find(wanted), std::string::npos) << wanted << " in " << middle;
  }
  EXPECT_EQ(middle.find("area-0001-46.html"), std::string::npos) << "far pages are left out";
  EXPECT_EQ(middle.find("area-0001-54.html"), std::string::npos);
}

}  // namespace
}  // namespace rostram
