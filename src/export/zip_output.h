// --zip FILE: a zip for callers that a DOS unzip opens: FILELIST.TXT (the bytes rostram GO
// writes for the same files) and, when the new files are asked for, NEWFILES.TXT; deflated,
// with 8.3 names and DOS times.
#pragma once

#include <string>
#include <vector>

#include "catalogue/new_files.h"

namespace rostram {

void CreateZipOutput(const std::string& target);
// `newFiles` is null where no list of new files was asked for.
void WriteZipOutput(const std::vector<NewFile>* newFiles, const NewFilesWindow& window);
void PublishZipOutput();
void DropZipOutput();

}  // namespace rostram
