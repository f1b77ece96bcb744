// The pages of new files: the files of the window, newest first, each with its area linked to
// the place where the file stands there, at most 1,000 a page.
#pragma once

#include <vector>

#include "catalogue/new_files.h"
#include "web/file_rows.h"

namespace rostram {

void WriteNewFilesPages(const std::vector<NewFile>& files, const NewFilesWindow& window);

}  // namespace rostram
