/*
 * Frames each page: BeginPage writes the head, the site's header and the main heading, the caller
 * adds its content, and EndPage writes the foot and closes the file. The title and the day come
 * from one SiteInfo that StartSite stores. Elements opened by BeginPage stay open until EndPage,
 * so the two calls belong together, in that order.
 */
#include "web/page_layout.h"

#include "web/markup.h"
#include "web/paging.h"

namespace rostram {

namespace {

// Read without a lock by every page, including pages written on several threads, so StartSite has
// to be done before the first page begins and must not run while pages are being written.
SiteInfo TheSite;

// Neither the address nor the text is escaped here. The callers pass literals and names made of
// ordinals; other text would have to be escaped first.
void AppendPartLink(std::string& out, std::string_view href, const char* text, bool current) {
  out += "<a href=\"";
  out += href;
  out += "\"";
  if (current) out += " class=\"current\"";
  out += std::string(">") + text + "</a>";
}

void AppendSiteHeader(std::string& out, SitePart part) {
  out += "<header class=\"site\">\n<p class=\"site-name\"><a href=\"index.html\">";
  AppendHtml(out, TheSite.Title);
  out += "</a></p>\n<nav aria-label=\"Catalogue\">";
  AppendPartLink(out, "index.html", "Areas", part == SitePart::kAreas);
  AppendPartLink(out, NewFilesPageName(1), "New files", part == SitePart::kNewFiles);
  AppendPartLink(out, "search.html", "Search", part == SitePart::kSearch);
  out += "</nav>\n</header>\n";
}

}  // namespace

void StartSite(SiteInfo info) {
  TheSite = std::move(info);
}

const SiteInfo& Site() {
  return TheSite;
}

// The heading goes out as it is, so the caller escapes it, and the tail may hold tags because it
// stays out of the title element.
void BeginPage(PageFile& page, const std::string& heading, SitePart part,
               const std::string& headingTail) {
  std::string& out = page.Text();
  out += "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n";
  out += "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n";
  const std::string site = Html(TheSite.Title);
  // Both sides of the comparison are escaped, so a heading equal to the site's title is found even
  // when it holds special characters: "A &amp; B" matches the title "A & B" and is written once
  // instead of twice.
  out += "<title>" + (heading == site ? site : heading + " &ndash; " + site) + "</title>\n";
  out += std::string("<link rel=\"stylesheet\" href=\"") + kStyleSheet + "\">\n";
  out += std::string("<script src=\"") + kScript + "\" defer></script>\n</head>\n<body>\n";
  AppendSiteHeader(out, part);
  out += "<main>\n<h1>" + heading + headingTail + "</h1>\n";
  page.Spill();
}

// The day is written unescaped, which its form YYYY-MM-DD allows. The page takes no more text
// after this call.
void EndPage(PageFile& page) {
  page.Text() += "</main>\n<footer class=\"site\">Made " + TheSite.Made +
                 " by rostram-export.</footer>\n</body>\n</html>\n";
  page.Close();
}

}  // namespace rostram
