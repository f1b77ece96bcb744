// The texts for callers, in code page 437 with CR LF line ends as filelist.txt: the list itself,
// byte for byte as rostram GO writes it for the same files, and the list of new files.
#pragma once

#include <vector>

#include "catalogue/new_files.h"
#include "catalogue/output_file.h"

namespace rostram {

// filelist.txt as a run writes it.
void WriteListText(OutputFile& out);
// The new files: a header with the BBS's name and the window, a section for each area that has
// new files (newest first within it), one line each as the list shows it, and their total.
void WriteNewFilesText(OutputFile& out, const std::vector<NewFile>& files,
                       const NewFilesWindow& window);

}  // namespace rostram
