// The listing of one directory: a line for each file, in name order, from an in-order walk of
// the directory's tree file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "datafiles/directory_files.h"

namespace rostram {

// A file name, and a directory name where the report shows one, fill a column this wide.
inline constexpr std::size_t kLabelWidth = 12;

// Writes the lines of the subtree from record n of CurrentDirectory's tree file to the report.
void ListTree(std::int32_t n);
// The line of one entry, without its line end.
std::string ListingLine(EntryView entry);

}  // namespace rostram
