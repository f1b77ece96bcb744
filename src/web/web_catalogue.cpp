/*
 * Takes the web catalogue from staging directory to published pages. CreateWebCatalogue comes
 * first, then AddWebCatalogueTasks, whose tasks the caller runs; EndWebCatalogue,
 * PublishWebCatalogue and FinishWebCatalogue follow in that order. TheWebRun carries the settings,
 * the new files and the chart between these steps.
 */
#include "web/web_catalogue.h"

#include "catalogue/code_page.h"
#include "publish/page_file.h"
#include "publish/staging_dir.h"
#include "web/area_pages.h"
#include "web/assets.h"
#include "web/file_rows.h"
#include "web/index_page.h"
#include "web/markup.h"
#include "web/new_pages.h"
#include "web/page_layout.h"
#include "web/search_data.h"
#include "web/upload_chart.h"

namespace rostram {

namespace {

struct WebRun {
  const WebSettings* Settings = nullptr;
  const std::vector<NewFile>* NewFiles = nullptr;
  UploadChart Chart;
};

WebRun TheWebRun;

void WriteWhole(const char* name, std::string_view text) {
  PageFile file(name);
  file.Add(text);
  file.Close();
}

std::string SiteTitle(const WebSettings& settings) {
  // The test for empty comes after the cleaning, so a title that cleans to nothing also falls back
  // to the BBS name, then to the fixed text.
  std::string title = CleanUtf8(settings.Title);
  if (title.empty()) title = Utf8Text(TheCatalogue.BbsName);
  return title.empty() ? "File catalogue" : title;
}

}  // namespace

void CreateWebCatalogue(const std::string& dir) {
  CreateStagingDir(dir);
}

// The search data first, the longest of the tasks, as it reads every file in turn.
void AddWebCatalogueTasks(const WebSettings& settings, const std::vector<NewFile>& newFiles,
                          std::vector<std::function<void()>>& tasks) {
  StartSite(SiteInfo{SiteTitle(settings), IsoDate(settings.Today)});
  WriteWhole(kCatalogueMark, {});
  WriteWhole(kStyleSheet, StyleSheetText());
  WriteWhole(kScript, ScriptText());
  // Set before any task is added, because the tasks read TheWebRun only when they run; it points
  // to the caller's settings and files and copies neither.
  TheWebRun = WebRun{&settings, &newFiles, ChartEnding(settings.Today)};
  tasks.emplace_back([] { WriteSearchData(TheWebRun.Chart); });
  for (std::int64_t p = 1; p <= NewFilesPageCount(newFiles); ++p) {
    tasks.emplace_back(
        [p] { WriteNewFilesPage(*TheWebRun.NewFiles, TheWebRun.Settings->Window, p); });
  }
  for (std::size_t i = 0; i < TheCatalogue.Areas.size(); ++i) {
    tasks.emplace_back([i] { WriteAreaPages(i); });
  }
}

void EndWebCatalogue() {
  WriteIndexPage(TheWebRun.Chart);
}

void PublishWebCatalogue() {
  PublishStagingDir();
}

void FinishWebCatalogue() {
  FinishStagingDir();
}

void DropWebCatalogue() {
  StartSearchData();
  // Leaves no pointer to settings or files that the caller may destroy afterwards, and discards
  // the counts.
  TheWebRun = WebRun{};
  DropStagingDir();
}

}  // namespace rostram
