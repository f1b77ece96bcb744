// The file list report: filelist.txt from the header to the totals, a section for each file
// directory that bypass.dir does not name.
#pragma once

#include <cstdint>
#include <string>

namespace rostram {

// The line of bypass.dir read last, upper-cased.
extern std::string BypassLine;
// EntryCount of the directory being written, in full.
extern std::int32_t DirFileCount;
// Sum of DirFileCount over the directories written, in full.
extern std::int64_t TotalFiles;

// Puts the report's state back as at program start; an unpublished report file is dropped.
void StartReport();
void RunReport();

}  // namespace rostram
