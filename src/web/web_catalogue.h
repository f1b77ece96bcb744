// --html DIR: the catalogue as static web pages that need no server and no outside asset: an
// index with the totals, the areas and a chart of uploads, pages of each area and of the new
// files (at most 1,000 files a page), and a search. The pages are made in a directory beside DIR
// and swapped in with one rename, so a web server never serves a mix of two catalogues.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "catalogue/calendar.h"
#include "catalogue/new_files.h"

namespace rostram {

struct WebSettings {
  std::string Title;  // UTF-8 as the sysop gave it; the BBS name where empty
  NewFilesWindow Window;
  CalendarDate Today;
};

// Makes the directory the pages are written into, beside `dir`; a place that cannot take it is a
// run-time error.
void CreateWebCatalogue(const std::string& dir);
// Writes the files every catalogue has and adds to `tasks` the work of its pages: the search
// data (with the chart of uploads), the pages of the new files and each area's pages, which
// need nothing of one another and may run at the same time, on threads of their own. The
// settings and `newFiles` must outlive the tasks.
void AddWebCatalogueTasks(const WebSettings& settings, const std::vector<NewFile>& newFiles,
                          std::vector<std::function<void()>>& tasks);
// Once every task has run: the index, which shows the chart.
void EndWebCatalogue();
// Swaps the pages in for what `dir` held, which then goes behind (FinishWebCatalogue).
void PublishWebCatalogue();
// Waits for what DIR held to be gone (PublishWebCatalogue removes it behind).
void FinishWebCatalogue();
// Removes what CreateWebCatalogue made and was not published; quiet.
void DropWebCatalogue();

}  // namespace rostram
