// The listing of a large tree file whose records lie in no order, in passes over the file.
//
// Why: where the records lie in upload order, the tree's links jump across the file, and a file
// too large to hold whole is read one record at a time by the walk through pieces. Passes read
// the file front to back in runs of records instead:
//   1. The first pass keeps the two links of every record; from them each record gets its rank
//      (tree_ranks.h). Where every link leads further on, it also sorts the lines by name
//      (spill_by_name.h), and the tree file is read once.
//   2. Else the lines are sorted by rank through the spill file (spill_by_rank.h), and the tree
//      file is read twice; where that cannot be done, later passes gather the lines of one range
//      of ranks each, as many as the line buffer holds.
//
// Invariants:
//   - Nothing is written to the list before the first pass is over; whatever the walk has rules
//     of its own for (a link back, a link outside the records the open found, a run that cannot
//     be read with one call, memory refused) hands the file back to the walk before that.
//   - No byte serves another directory or a later run. Every record is shown as a pass read it
//     after the link that gave it its rank was read, so never older than the data that linked to
//     it; lines sorted by name are kept only where every link leads further on in the file.
//   - A record of a run that was not read steadily (another node held or wrote it) is read alone
//     with ReadRecord, with every retry of the shared block I/O.
#pragma once

#include <cstdint>

#include "recfile/record_file.h"

namespace rostram {

// The whole records of `tree` when its file is one for passes by its size and the limits:
// read-ahead on, its records beyond the budget for reading a file whole, their links within
// PassLinkBytes; 0 otherwise (and for an empty subtree).
std::int64_t RecordsForPasses(RecordFile& tree, std::int32_t root);

// Lists the subtree from record `root` of CurrentDirectory's tree file, of `records` records
// (RecordsForPasses), in passes, and gives true and the number of entries listed; false, with
// nothing written, where the links sampled around the file's middle are mostly near (the walk
// through pieces is faster there) or the first pass meets what the walk has rules of its own
// for (see above).
bool ListTreeInPasses(std::int32_t root, std::int64_t records, std::int32_t& listed);

}  // namespace rostram
