#include "web/web_catalogue.h"

#include "catalogue/code_page.h"
#include "web/area_pages.h"
#include "web/assets.h"
#include "web/file_rows.h"
#include "web/index_page.h"
#include "web/markup.h"
#include "web/new_pages.h"
#include "web/page_file.h"
#include "web/page_layout.h"
#include "web/search_data.h"
#include "web/staging_dir.h"
#include "web/upload_chart.h"

namespace rostram {

namespace {

void WriteWhole(const char* name, std::string_view text) {
  PageFile file(name);
  file.Add(text);
  file.Close();
}

std::string SiteTitle(const WebSettings& settings) {
  std::string title = CleanUtf8(settings.Title);
  if (title.empty()) title = Utf8Text(TheCatalogue.BbsName);
  return title.empty() ? "File catalogue" : title;
}

}  // namespace

void CreateWebCatalogue(const std::string& dir) {
  CreateStagingDir(dir);
}

// The areas first: while their files are read, the chart is counted, the search data written
// and the rows of the new files noted, which the index and the new files' pages then use.
void WriteWebCatalogue(const WebSettings& settings, const std::vector<NewFile>& newFiles) {
  StartSite(SiteInfo{SiteTitle(settings), IsoDate(settings.Today)});
  WriteWhole(kCatalogueMark, {});
  WriteWhole(kStyleSheet, StyleSheetText());
  WriteWhole(kScript, ScriptText());
  UploadChart chart = ChartEnding(settings.Today);
  NewFileRows newRows(newFiles);
  StartSearchData();
  for (std::size_t i = 0; i < TheCatalogue.Areas.size(); ++i) WriteAreaPages(i, chart, newRows);
  EndSearchData();
  WriteNewFilesPages(newFiles, newRows, settings.Window);
  WriteIndexPage(chart);
}

void PublishWebCatalogue() {
  PublishStagingDir();
}

void DropWebCatalogue() {
  StartSearchData();
  DropStagingDir();
}

}  // namespace rostram
