/*
 * Writes one area's files as a run of numbered pages while the files are read back. WriteAreaPages
 * gives each file and its row number to Add, which starts a new page once the row lies past the
 * current one. Begin closes the page before it, and Finish closes the last, so one PageFile at
 * most is open at a time.
 */
#include "web/area_pages.h"

#include <memory>

#include "catalogue/code_page.h"
#include "web/file_rows.h"
#include "web/markup.h"
#include "web/page_layout.h"
#include "web/paging.h"

namespace rostram {

namespace {

class AreaPages {
 public:
  // The page total comes from the area's stored count, not from the rows, because page 1 already
  // shows it.
  explicit AreaPages(std::size_t index)
      : index_(index), area_(TheCatalogue.Areas[index]), pages_(PageCount(area_.Files)) {}

  void Add(const CatalogueFile& file, std::int64_t row) {
    // Rows count from 0 and pages from 1: at 1,000 files a page, row 999 stays on page 1 and row
    // 1000 begins another.
    if (!page_ || row >= pageNumber_ * kFilesPerPage) Begin(PageOfRow(row));
    AppendFileRow(page_->Text(), file, row, {});
    page_->Spill();
  }

  // Ends the last page; an area without files still has its page.
  void Finish() {
    if (!page_) Begin(1);
    End();
  }

 private:
  PageSet Set() const {
    return PageSet{pageNumber_, pages_,
                   [index = index_](std::int64_t p) { return AreaPageName(index, p); }};
  }

  void Begin(std::int64_t number) {
    // The old page is closed before pageNumber_ changes, since End builds its foot links from that
    // number.
    if (page_) End();
    pageNumber_ = number;
    page_ = std::make_unique<PageFile>(AreaPageName(index_, number));
    std::string tail;
    if (pages_ > 1) {
      tail = " <span class=\"page-no\">page " + std::to_string(number) + " of " +
             std::to_string(pages_) + "</span>";
    }
    BeginPage(*page_, Heading(), SitePart::kAreas, tail);
    AppendIntroduction(page_->Text());
    AppendPageLinks(page_->Text(), Set());
    page_->Text() +=
        "<p class=\"filter\" hidden><label>Filter this page "
        "<input type=\"search\" class=\"filter-box\"></label></p>\n";
    AppendFileTableHead(page_->Text(), false);
  }

  // The area's name; an area with none is called by its number, so no page has an empty
  // heading.
  std::string Heading() const {
    const std::string name = Html(Utf8Text(area_.Name));
    return name.find_first_not_of(' ') != std::string::npos ? name
                                                            : "Area " + std::to_string(index_ + 1);
  }

  void AppendIntroduction(std::string& out) const {
    out += "<p class=\"area-desc\">";
    AppendDescriptionHtml(out, area_.Description);
    out += "</p>\n<p class=\"counts\">" + GroupedNumber(area_.Files) +
           (area_.Files == 1 ? " file, " : " files, ") + GroupedNumber(UnitsToBytes(area_.Units)) +
           " bytes.</p>\n";
  }

  void End() {
    AppendFileTableFoot(page_->Text());
    AppendPageLinks(page_->Text(), Set());
    EndPage(*page_);
    page_.reset();
  }

  // The order of these fields matters: pages_ is computed from area_, so area_ must be set first.
  std::size_t index_;
  const CatalogueArea& area_;
  std::int64_t pages_;
  std::int64_t pageNumber_ = 0;
  std::unique_ptr<PageFile> page_;
};

}  // namespace

void WriteAreaPages(std::size_t index) {
  AreaPages pages(index);
  std::int64_t row = 0;
  ForEachFile(TheCatalogue.Areas[index],
              [&](const CatalogueFile& file) { pages.Add(file, row++); });
  pages.Finish();
}

}  // namespace rostram
