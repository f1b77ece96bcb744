// The listing of a tree file that the walk holds whole in memory, in the order its links give
// without following them one by one.
//
// Walking the links of a file held whole waits on memory at every link where the records lie in
// no order (a file in upload order): each record's line needs its parent's links first. Instead
// the ranks of every record come from the links first (tree_ranks.h, which sweeps over them
// in the file's order where every link leads further on), and the lines are then written in
// rank order, each record's bytes asked for a few ranks ahead.
//
// Only a tree proper is listed so: every link inside the records, none to a record already met.
// Anything else (and a file not held whole) is left to the walk, which has rules of its own for
// it, before a line is written. The bytes are those the walk's first read would have given it:
// the file as one read found it, which serves the walk of this directory only.
#pragma once

#include <cstdint>

#include "recfile/record_file.h"

namespace rostram {

// Lists the subtree from record `root` of the walk's tree file `tree` when the walk holds it
// whole and its links are a tree (see above), and gives true and the number of entries listed;
// false, with nothing written, otherwise.
bool ListWholeFileInOrder(RecordFile& tree, std::int32_t root, std::int32_t& listed);

}  // namespace rostram
