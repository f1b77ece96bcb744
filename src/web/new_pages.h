// The pages of new files: the files of the window, newest first, each with its area linked to
// the place where the file stands there, at most 1,000 a page.
#pragma once

#include <vector>

#include "catalogue/new_files.h"
#include "web/file_rows.h"

namespace rostram {

// The pages the files take: at least one, which tells that there are none.
std::int64_t NewFilesPageCount(const std::vector<NewFile>& files);
// The page `number` (from 1): each page needs nothing of another, so pages may be written at the
// same time on several threads.
void WriteNewFilesPage(const std::vector<NewFile>& files, const NewFilesWindow& window,
                       std::int64_t number);

}  // namespace rostram
