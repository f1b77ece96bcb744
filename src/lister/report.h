// The file list report, filelist.txt, and its per-file lines.
#pragma once

#include <cstdint>
#include <string>

#include "datafiles/directory_files.h"

namespace rostram {

void RunReport();
void ListTree(std::int32_t n);
// The line of one entry, without its line end.
std::string ListingLine(const FileEntry& entry);

}  // namespace rostram
