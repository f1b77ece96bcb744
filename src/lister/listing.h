// The listing of one directory: a line for each file, in name order, from an in-order walk of
// the directory's tree file.
#pragma once

#include <cstdint>

namespace rostram {

// Writes the lines of the subtree from record n of CurrentDirectory's tree file to the report;
// gives the number of entries listed.
std::int32_t ListTree(std::int32_t n);

}  // namespace rostram
